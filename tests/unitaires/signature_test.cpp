/*
 * Checks signature verification against texts made by minisign itself. A suite-wide fixture signs
 * one small archive in both of minisign's formats, then once more with a second key pair. The
 * texts are Base64 around a whole minisign file whose own lines hold Base64 too, so the helpers
 * unwrap a file, edit it and wrap it again to build the variants. Table-driven tests then expect
 * either the verified trusted comment or a given error. A last test covers the separate decision
 * of whether a comment suits an interface bundle.
 */
#include "aides_paquet.hpp"
#include "commun/base64.hpp"
#include "commun/utf8.hpp"
#include "interface/signature.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quillmoor::interface {
namespace {

using namespace quillmoor::essais;

std::string decoder(const std::string& texte)
{
    const auto octets = base64_decoder(texte);
    EXPECT_TRUE(octets.has_value());
    return std::string(octets->begin(), octets->end());
}

std::string remplacer(std::string texte, const std::string& avant, const std::string& apres)
{
    // Only the first occurrence is replaced. The check makes the test fail visibly when the
    // expected text is no longer in the minisign file.
    const auto position = texte.find(avant);
    EXPECT_NE(position, std::string::npos) << avant;
    return texte.replace(position, avant.size(), apres);
}

// Same decoded bytes except for a non-zero unused bit in the last symbol.
std::string base64_non_canonique(std::string fichier)
{
    // A length that is a multiple of three encodes without padding and leaves no unused bit to
    // set. One added line feed is enough to leave a remainder of one.
    while (fichier.size() % 3 == 0) {
        fichier += '\n'; // empty lines at the end are allowed, so only the encoding differs
    }
    std::string texte = base64_encoder(fichier);
    const auto dernier = texte.find_last_not_of('=');
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The unused low bits of the last symbol are zero in canonical Base64, so its index is a
    // multiple of 4 or 16 and the next symbol always exists. For example "QQ==" (the letter A)
    // becomes "QR==": Q is 16, R is 17, and the decoded byte is the same.
    texte[dernier] = alphabet[alphabet.find(texte[dernier]) + 1];
    return texte;
}

// Expects bare line feeds: a CR already present would be kept and doubled. It is applied to the
// decoded file, not to the Base64 around it.
std::string en_crlf(const std::string& texte)
{
    std::string sortie;
    for (const char c : texte) {
        sortie += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return sortie;
}

// The two algorithm bytes at the start of the signature line.
std::string algorithme(const std::string& texte_signature)
{
    const std::string fichier = decoder(texte_signature);
    // The signature is on the second line, after the untrusted comment. Four Base64 symbols are
    // the smallest group that decodes alone; they give three bytes, of which the first two are the
    // algorithm.
    return decoder(fichier.substr(fichier.find('\n') + 1, 4)).substr(0, 2);
}

// Expectations are predicates so that one table column can hold an exact text or just a beginning.
// The text is captured by value because callers pass temporaries.
std::function<bool(const std::string&)> egal(std::string attendu)
{
    return [attendu](const std::string& obtenu) { return obtenu == attendu; };
}

std::function<bool(const std::string&)> commence(std::string debut)
{
    // The prefix alone does not pass: some detail must follow it.
    return [debut](const std::string& obtenu) { return obtenu.starts_with(debut) && obtenu.size() > debut.size(); };
}

class Signature : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dossier_ = new DossierTemporaire();
        // The explicit length of 40 keeps the NUL and the 12 bytes after it; built from the
        // pointer alone, the string would stop at 27. CR LF and NUL are there to show that the
        // archive is handled as bytes and not as text.
        archive_ = std::string("\x1F\x8B des octets quelconques\r\n\0 et d'autres", 40);
        ecrire_le_fichier(*dossier_ / "archive.tar.gz", archive_);
        cle_ = texte_de_cle(fixture("cle-test.pub"));
        // The archive must be on disk before this, since signing works from the file. The flag
        // picks the format: false gives the pre-hashed "ED", true the older "Ed", which the first
        // test confirms.
        pre_hachee_ = signer(*dossier_ / "archive.tar.gz", fixture("cle-test.key"), {false, "essai pre-hache"});
        ancienne_ = signer(*dossier_ / "archive.tar.gz", fixture("cle-test.key"), {true, "essai ancien"});
        const auto [pub, sec] = nouvelle_paire(*dossier_);
        autre_cle_ = texte_de_cle(pub);
        // Signed with the default options, whose trusted comment the first test expects to be
        // "essai".
        par_une_autre_cle_ = signer(*dossier_ / "archive.tar.gz", sec);
    }
    static void TearDownTestSuite()
    {
        delete dossier_; // NOLINT: suite-wide fixture, made once because minisign is slow to start
        dossier_ = nullptr;
    }

    // Filled once before the first test and only read afterwards, so the order of the tests does
    // not matter. A test that needs a variant must change a copy, as archive_modifiee does.
    static inline DossierTemporaire* dossier_ = nullptr;
    static inline std::string archive_;
    static inline std::string cle_;
    static inline std::string autre_cle_;
    static inline std::string pre_hachee_;
    static inline std::string ancienne_;
    static inline std::string par_une_autre_cle_;
};

TEST_F(Signature, LesDeuxSortesDeSignatureDeMinisignSontAcceptees)
{
    // Both code paths are really exercised.
    ASSERT_EQ(algorithme(pre_hachee_), "ED");
    // The two formats differ only by the case of the second letter. These are ASSERTs because, if
    // both signatures had the same format, the table below would test one path twice.
    ASSERT_EQ(algorithme(ancienne_), "Ed");

    // The verified trusted comment comes back, without its prefix or line end.
    const struct {
        // Blanks are tolerated around the outer texts. In the CR LF row the line ends change
        // inside the Base64, and the expected comment carries no CR.
        const char* nom;
        std::string signature;
        std::string cle;
        std::string commentaire;
    } cas[] = {
        {"pre-hachee", pre_hachee_, cle_, "essai pre-hache"},
        {"ancienne", ancienne_, cle_, "essai ancien"},
        {"autre cle avec sa propre cle", par_une_autre_cle_, autre_cle_, "essai"},
        {"blancs autour des textes", "\r\n \t" + pre_hachee_ + "\n\n ", "  " + cle_ + "\r\n", "essai pre-hache"},
        {"fichiers aux fins de ligne CR LF", base64_encoder(en_crlf(decoder(ancienne_))),
         base64_encoder(en_crlf(decoder(cle_))), "essai ancien"},
        {"fichier de signature sans saut de ligne final",
         base64_encoder(decoder(pre_hachee_).substr(0, decoder(pre_hachee_).size() - 1)), cle_, "essai pre-hache"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto r = verifier_la_signature(std::string_view(archive_), c.signature, c.cle);
        // Stops here on failure, because the result is dereferenced on the next line.
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(*r, c.commentaire);
    }
}

TEST_F(Signature, ChaqueDefautDonneSonTexteDErreur)
{
    const std::string fichier_sig = decoder(pre_hachee_);
    const std::string fichier_cle = decoder(cle_);
    const std::string commentaire = "trusted comment: essai pre-hache";
    std::string archive_modifiee = archive_;
    // Flips one bit, 's' (0x73) to 'r' (0x72), so the size stays the same and only the content can
    // give the change away.
    archive_modifiee[5] ^= 0x01;

    // The expected texts come from the decoders themselves: what is checked is that their errors
    // are passed on unchanged, without the "illisible" prefix, not how they are worded.
    const auto erreur_base64 = [](const std::string& t) { return base64_decoder(t).error(); };
    const std::string pas_utf8 = decoder_l_utf8(std::vector<std::uint8_t>{0xFF}).error();

    const struct {
        // The rows go from signatures that do not match, through Base64 and UTF-8 errors, to files
        // that minisign's format excludes. The untrusted comment is covered by no signature, so
        // changing it must still succeed. "RW" to "RX" turns the key's algorithm from "Ed" into
        // "Et". "AAAA" adds four symbols, exactly three bytes, so that line remains valid Base64
        // and fails on its length.
        const char* nom;
        std::string archive;
        std::string signature;
        std::string cle;
        std::function<bool(const std::string&)> attendu;
    } cas[] = {
        {"signee par une autre cle", archive_, par_une_autre_cle_, cle_, egal("signature refusee")},
        {"un octet change, pre-hachee", archive_modifiee, pre_hachee_, cle_, egal("signature refusee")},
        {"un octet change, ancienne", archive_modifiee, ancienne_, cle_, egal("signature refusee")},
        {"un octet en plus", archive_ + "x", pre_hachee_, cle_, egal("signature refusee")},
        {"commentaire de confiance change", archive_,
         base64_encoder(remplacer(fichier_sig, commentaire, commentaire + "!")), cle_, egal("signature refusee")},
        {"commentaire non fiable change: sans effet", archive_,
         base64_encoder(remplacer(fichier_sig, "untrusted comment: ", "untrusted comment: autre ")), cle_,
         [](const std::string& e) { return e == "succes"; }},
        {"signature pas du Base64", archive_, "pas du base64 !", cle_, egal(erreur_base64("pas du base64 !"))},
        {"cle pas du Base64", archive_, pre_hachee_, "#" + cle_.substr(1), egal(erreur_base64("#" + cle_.substr(1)))},
        {"signature en Base64 non canonique", archive_, base64_non_canonique(fichier_sig), cle_,
         egal(erreur_base64(base64_non_canonique(fichier_sig)))},
        {"cle en Base64 non canonique", archive_, pre_hachee_, base64_non_canonique(fichier_cle),
         egal(erreur_base64(base64_non_canonique(fichier_cle)))},
        {"cle pas en UTF-8", archive_, pre_hachee_, base64_encoder("untrusted comment: \xFF\nRWQ=\n"), egal(pas_utf8)},
        {"signature pas en UTF-8", archive_, base64_encoder(fichier_sig + "\xC3"), cle_, egal(pas_utf8)},
        {"pas une cle minisign", archive_, pre_hachee_, base64_encoder("bonjour\n"), commence("cle illisible : ")},
        {"une signature a la place de la cle", archive_, pre_hachee_, pre_hachee_, commence("cle illisible : ")},
        {"cle d'un autre algorithme", archive_, pre_hachee_, base64_encoder(remplacer(fichier_cle, "\nRW", "\nRX")),
         commence("cle illisible : ")},
        {"une cle a la place de la signature", archive_, cle_, cle_, commence("signature illisible : ")},
        {"signature sans commentaire de confiance", archive_,
         base64_encoder(remplacer(fichier_sig, "trusted comment: ", "comment: ")), cle_,
         commence("signature illisible : ")},
        {"ligne de signature trop longue", archive_,
         base64_encoder(remplacer(fichier_sig, "\nRU", "\nRU" + std::string("AAAA"))), cle_,
         commence("signature illisible : ")},
        {"texte apres la signature", archive_, base64_encoder(fichier_sig + "encore\n"), cle_,
         commence("signature illisible : ")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto r = verifier_la_signature(std::string_view(c.archive), c.signature, c.cle);
        // Success is turned into a text too, so that a row's predicate judges both outcomes; a row
        // expecting an error then fails on "succes".
        const std::string obtenu = r.has_value() ? "succes" : r.error();
        EXPECT_TRUE(c.attendu(obtenu)) << obtenu;
    }
}

// A bundle's comment: ours for this version, or one that is not ours at all
// (minisign's default, which every bundle signed so far carries).
TEST(CommentaireDInterface, OnlyOurOwnCommentForAnotherUseIsRefused)
{
    EXPECT_EQ(commentaire_d_interface("1.2.0"), "quillmoor-interface 1.2.0");
    const struct {
        // Refusal takes two things: a comment that begins like ours, and any difference from the
        // expected text. The comparison is exact, hence the refused trailing space.
        const char* nom;
        std::string commentaire;
        bool accepte;
    } cas[] = {
        {"ours, this version", "quillmoor-interface 1.2.0", true},
        {"minisign's default", "timestamp:1765650000\tfile:1.2.0.tar.gz\thashed", true},
        {"a comment of the publisher's own", "essai", true},
        {"ours, another version", "quillmoor-interface 1.1.0", false},
        {"ours, a trailing space", "quillmoor-interface 1.2.0 ", false},
        {"a program release's", "quillmoor-programme linux-x86_64 1.2.0", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto r = accepter_le_commentaire_d_interface(c.commentaire, "1.2.0");
        EXPECT_EQ(r.has_value(), c.accepte);
        if (!c.accepte) {
            EXPECT_EQ(r.error(), fmt::format("signature faite pour autre chose : \"{}\"", c.commentaire));
        }
    }
    // A long comment is cut in the message, never inside a character.
    const std::string long_ = "quillmoor-" + std::string(109, 'x') + "\xC3\xA9" + std::string(50, 'y');
    // The prefix and the x's make 10 + 109 = 119 bytes, and the two-byte é follows. A cut at 120
    // would keep half of it, so the message must stop at 119 and then add the dots.
    const auto r = accepter_le_commentaire_d_interface(long_, "1.2.0");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fmt::format("signature faite pour autre chose : \"{}...\"", long_.substr(0, 119)));
}

} // namespace
} // namespace quillmoor::interface
