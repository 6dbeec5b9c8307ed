// The rules of the update task that need no network: the step record, the watch
// period, the hidden-restart marker, the release document and the own commands.
#include "coquille/garde_quitter.hpp"
#include "coquille/pont.hpp"
#include "interface/interface_du_lancement.hpp"
#include "maj/document.hpp"
#include "maj/maj_au_lancement.hpp"
#include "maj/marque.hpp"
#include "maj/tache.hpp"
#include "memoire/banc_du_pont.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "memoire/plateforme_memoire.hpp"

#include "memoire/journal_d_erreurs.hpp"
#include <fmt/format.h>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace quillmoor {
namespace {

using maj::Etape;

using maj::EtapeDeMaj;

using maj::MajAuLancement;

using namespace quillmoor::coquille;

namespace fs = std::filesystem;

// The comparison is on the dumped text, so key order, the null of an empty optional and the way
// numbers are printed are all part of what is checked.
TEST(EtapeDeMajJson, FourKeysInOrderAndNullForWhatIsAbsentOrNotFinite)
{
    struct Cas {
        std::optional<EtapeDeMaj> etape;
        const char* texte;
    };
    // JSON has no way to write NaN or infinity, so a part that is not finite must come out as
    // null, exactly like an absent one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infini = std::numeric_limits<double>::infinity();
    // The fraction goes out as a double in its short form: 37 / 100.0 prints as 0.37, not as a
    // long tail of digits, and a full part prints as 1.0, not 1. An error keeps its text while its
    // part is null.
    const Cas cas[] = {
        {std::nullopt, "null"},
        {EtapeDeMaj{Etape::telecharge, "0.1.175", std::nullopt, std::nullopt},
         R"({"etape":"telecharge","version":"0.1.175","part":null,"erreur":null})"},
        {EtapeDeMaj{Etape::telecharge, "0.1.175", 37 / 100.0, std::nullopt},
         R"({"etape":"telecharge","version":"0.1.175","part":0.37,"erreur":null})"},
        {EtapeDeMaj{Etape::installe, "0.1.175", 1.0, std::nullopt},
         R"({"etape":"installe","version":"0.1.175","part":1.0,"erreur":null})"},
        {EtapeDeMaj{Etape::redemarre, "2.0.0-rc.1", 1.0, std::nullopt},
         R"({"etape":"redemarre","version":"2.0.0-rc.1","part":1.0,"erreur":null})"},
        {EtapeDeMaj{Etape::echec, "0.1.175", std::nullopt, "installation : disque plein"},
         R"({"etape":"echec","version":"0.1.175","part":null,"erreur":"installation : disque plein"})"},
        {EtapeDeMaj{Etape::telecharge, "1.0.0", nan, std::nullopt},
         R"({"etape":"telecharge","version":"1.0.0","part":null,"erreur":null})"},
        {EtapeDeMaj{Etape::telecharge, "1.0.0", infini, std::nullopt},
         R"({"etape":"telecharge","version":"1.0.0","part":null,"erreur":null})"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(etape_en_json(c.etape).dump(), c.texte);
    }
}

// A bad value is never an error: whatever is not a positive whole number, with at most one plus in
// front, gives the default of 900 seconds. Zero gives it too, so no setting can ask for an empty
// period.
TEST(PeriodeDeVeille, DigitsWithOnePlusElse900)
{
    struct Cas {
        const char* valeur;
        std::int64_t secondes;
    };
    // The null pointer stands for a variable that is not set. Blanks are not trimmed, so " 60" and
    // "60 " both fall back to 900, and the last case shows that only ASCII digits count.
    const Cas cas[] = {
        {nullptr, 900},    {"+60", 60},   {"60", 60},   {"1", 1},
        {"60s", 900},      {"-60", 900},  {"0", 900},   {"+0", 900},
        {"", 900},         {" ", 900},    {" 60", 900}, {"60 ", 900},
        {"+", 900},        {"++60", 900}, {"1.5", 900}, {"18446744073709551616", 900}, // one more than 64 bits hold
        {"\xd9\xa6", 900},                                                             // an Arabic-Indic digit six
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.valeur == nullptr ? "(unset)" : c.valeur);
        EXPECT_EQ(maj::periode_de_veille(c.valeur).count(), c.secondes);
    }
    // The largest value fits 64 bits: it is kept, as a watch that never comes.
    EXPECT_GT(maj::periode_de_veille("18446744073709551615"), std::chrono::hours(24 * 365 * 1000));
}

using Journal = memoire::JournalDErreurs;

// Works in a temporary folder with a fixed clock, both handed to the marker functions as
// callables, so the age of a marker is exact to the unit and no test waits for real time.
class Marque : public ::testing::Test {
protected:
    // The clock counts in milliseconds: the ten minutes of the marker are 600'000 on this scale.
    static constexpr std::uint64_t maintenant = 1'750'000'000'000;

    // Binary mode keeps a "\n" in the text as one byte on every platform. The stream is a
    // temporary, so the file is flushed and closed before this returns and the code under test can
    // read or delete it.
    void ecrire(std::string_view texte)
    {
        fs::create_directories(donnees);
        std::ofstream(donnees / "redemarrage-cache", std::ios::binary) << texte;
    }
    bool presente() const { return fs::exists(donnees / "redemarrage-cache"); }

    // Must stay declared before the data folder: members are initialised in order of declaration,
    // and the next one builds its path from this one.
    memoire::DossierTemporaire temporaire;
    fs::path donnees = temporaire.chemin() / "fr.brenvik.dashboard";
    // Gives a copy of the path at each call. An empty optional is how such a callable says that
    // the folder is not known.
    maj::DossierDeDonnees dossier = [this] { return std::optional(donnees); };
    Horloge horloge = [] { return maintenant; };
    MajAuLancement etat;
};

// The limit is included: an age of 600'000 is still fresh, 600'001 is not.
TEST_F(Marque, FreshWhenAtMostTenMinutesOldOrInTheFuture)
{
    struct Cas {
        std::optional<std::string> texte; // none: no marker
        bool fraiche;
    };
    constexpr std::uint64_t minute = 60'000;
    // A marker five minutes ahead must be fresh, although a bare unsigned subtraction, now minus
    // marker, would wrap to a huge age. Blanks around the digits and one plus are accepted here,
    // unlike in the watch period. A text that gives no usable number counts as stale.
    const Cas cas[] = {
        {std::to_string(maintenant - 9 * minute), true},
        {std::to_string(maintenant - 11 * minute), false},
        {std::to_string(maintenant - 600'000), true},
        {std::to_string(maintenant - 600'001), false},
        {std::to_string(maintenant + 5 * minute), true}, // dated in the future
        {" +" + std::to_string(maintenant - minute) + "\n", true},
        {"abc", false},
        {"", false},
        {"0", false},
        {"-5", false},
        {"++" + std::to_string(maintenant), false},
        {"99999999999999999999999", false}, // overflows: 0
        {std::nullopt, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte.value_or("(no marker)"));
        // A new state for each case, so that a flag raised by a fresh marker cannot show up in the
        // next one.
        MajAuLancement maj;
        // The case without a marker writes nothing. It relies on the previous read having deleted
        // its file, which the last check of the loop makes sure of.
        if (c.texte) {
            ecrire(*c.texte);
        }
        // The answer is given twice, as the return value and as the flag kept in the state, and
        // the two must agree.
        EXPECT_EQ(maj::lire_la_marque(maj, dossier, horloge), c.fraiche);
        EXPECT_EQ(maj.demarrage_cache.load(), c.fraiche);
        EXPECT_FALSE(presente()) << "the launch deletes the marker it read";
    }
}

TEST_F(Marque, WrittenAsTheClockInDigitsThenRemoved)
{
    maj::poser_la_marque(dossier, horloge); // the folder is made when missing
    {
        // Closed before the removal below: Windows removes no file still open.
        std::ifstream flux(donnees / "redemarrage-cache", std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration. The whole
        // file is read, so a trailing newline or any other extra byte would fail the comparison.
        const std::string texte((std::istreambuf_iterator<char>(flux)), std::istreambuf_iterator<char>());
        EXPECT_EQ(texte, std::to_string(maintenant));
    }
    // Written and read at the same time 7, the marker has an age of zero and is fresh: the age
    // decides, not the size of the number.
    maj::poser_la_marque(dossier, [] { return std::uint64_t{7}; });
    EXPECT_TRUE(maj::lire_la_marque(etat, dossier, [] { return std::uint64_t{7}; }));

    // The read just above consumed the marker, so a new one is needed for the removal to have
    // something to delete.
    maj::poser_la_marque(dossier, horloge);
    maj::retirer_la_marque(dossier);
    EXPECT_FALSE(presente());
    maj::retirer_la_marque(dossier); // nothing left to remove: no error
}

TEST_F(Marque, AWriteThatFailsIsReportedAndAnUnknownFolderDoesNothing)
{
    // A file where the folder should be: neither the folder nor the marker can be made.
    std::ofstream(temporaire.chemin() / "fichier") << "x";
    // A regular file blocks the creation of anything below it whatever rights the user has, so the
    // failure also happens when the tests run as root.
    const maj::DossierDeDonnees bloque = [this] { return std::optional(temporaire.chemin() / "fichier"); };
    Journal journal;
    maj::poser_la_marque(bloque, horloge);
    maj::poser_la_marque([] { return std::optional<fs::path>(); }, horloge);
    const auto lignes = journal.lignes();
    // Two calls but one line: the blocked folder is reported, the unknown one is passed over in
    // silence. This stops the test when the count is wrong, because the first line is read next.
    ASSERT_EQ(lignes.size(), 1U);
    // The system's error alone, no path in front of it.
    EXPECT_TRUE(lignes[0].starts_with("[maj] marque du redemarrage cache non posee : ")) << lignes[0];
    EXPECT_EQ(lignes[0].find(temporaire.chemin().string()), std::string::npos) << lignes[0];
    EXPECT_FALSE(maj::lire_la_marque(
        etat, [] { return std::optional<fs::path>(); }, horloge));
}

// Whatever stands at the marker's name is read as no marker: the launch goes
// on, visible, and nothing throws out of the setup.
TEST_F(Marque, WhatIsNotAMarkerFileReadsAsNone)
{
    struct Cas {
        const char* nom;
        void (*preparer)(const fs::path& chemin);
    };
    // The folder is not empty, so a plain remove would fail on it. Opening a FIFO for reading
    // normally blocks until a writer comes, so a reader that did not look at the kind of file
    // first would hang the launch.
    const Cas cas[] = {
        {"a folder", [](const fs::path& chemin) { fs::create_directories(chemin / "dedans"); }},
#ifndef _WIN32
        {"a FIFO nobody writes to", [](const fs::path& chemin) { ASSERT_EQ(::mkfifo(chemin.c_str(), 0600), 0); }},
#endif
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const fs::path chemin = donnees / "redemarrage-cache";
        // Nothing here promises that the read removes such an object, so each case clears the name
        // itself, with the recursive form because of the folder.
        fs::remove_all(chemin);
        fs::create_directories(donnees);
        c.preparer(chemin);
        maj::MajAuLancement etat_vierge;
        EXPECT_FALSE(maj::lire_la_marque(etat_vierge, dossier, [] { return std::uint64_t{7}; }));
        EXPECT_FALSE(etat_vierge.demarrage_cache.load());
    }
}

constexpr const char* signature_b64 = "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZQ==";

// Doubled braces are literal ones for fmt. The platforms come without their outer braces, and the
// rest lands after the closing brace of "platforms", so it has to start with its own comma, as in
// ,"version":"9.9.9".
std::string document(std::string_view version, std::string_view plateformes, std::string_view reste = "")
{
    return fmt::format(R"({{"version":"{}","notes":"Nouveautes","pub_date":"2026-01-02T03:04:05Z",)"
                       R"("platforms":{{{}}}{}}})",
                       version, plateformes, reste);
}

TEST(DocumentDeVersion, OffersOnlyANewerReleaseWithAnEntryForThisPlatform)
{
    const std::string linux_ =
        fmt::format(R"("linux-x86_64":{{"url":"https://cdn/q","signature":"{}"}})", signature_b64);
    const std::string windows = R"("windows-x86_64":{"url":"https://cdn/q.exe","signature":"c2ln"})";
    const std::string appimage = R"("linux-x86_64-appimage":{"url":"https://cdn/q.AppImage","signature":"c2ln"})";
    const std::string deb = R"("linux-x86_64-deb":{"url":"https://cdn/q.deb","signature":"c2ln"})";
    // Three outcomes are possible: an error when its text is not empty, otherwise a release when
    // there is a url, otherwise nothing to install.
    struct Cas {
        std::string nom;
        std::string texte;
        std::optional<std::string> url; // of the release offered; none: no release
        std::string erreur;             // start of the error text, when one is expected
    };
    // The current version is 0.1.174 throughout. Numbers are compared as numbers: 0.1.9 is older,
    // though as text it would sort after. The entry for the platform is checked before the
    // versions, so a broken entry fails even when the version offers nothing new.
    const std::vector<Cas> cas{
        {"newer, exact key", document("0.1.175", windows + "," + linux_), "https://cdn/q", ""},
        // Packages for other installers: this program cannot install them itself.
        {"only a key with an installer kind", document("0.2.0", windows + "," + appimage + "," + deb), std::nullopt,
         "aucune version pour linux-x86_64 dans le document"},
        {"the exact key beside kinds", document("0.2.0", appimage + "," + linux_ + "," + deb), "https://cdn/q", ""},
        {"same version", document("0.1.174", linux_), std::nullopt, ""},
        {"older version", document("0.1.9", linux_), std::nullopt, ""},
        {"a pre-release of the same numbers is older", document("0.1.174-rc.1", linux_), std::nullopt, ""},
        // Without an entry for this program the document fails whatever it offers: a
        // publication that forgot a platform must show, not pass for "up to date".
        {"older without this platform", document("0.1.0", windows), std::nullopt,
         "aucune version pour linux-x86_64 dans le document"},
        {"same version with a broken entry", document("0.1.174", R"("linux-x86_64":{"url":"https://cdn/q"})"),
         std::nullopt, "document de version illisible : signature absente pour linux-x86_64"},
        {"newer without this platform", document("0.1.175", windows), std::nullopt,
         "aucune version pour linux-x86_64 dans le document"},
        {"a prefix of the key is not the key", document("0.1.175", R"("linux-x86_64x":{"url":"u","signature":"s"})"),
         std::nullopt, "aucune version pour linux-x86_64 dans le document"},
        {"not JSON", "<html>", std::nullopt, "document de version illisible : "},
        {"a key given twice", document("0.1.175", linux_, R"(,"version":"9.9.9")"), std::nullopt,
         "document de version illisible : "},
        {"not an object", "[1]", std::nullopt, "document de version illisible : un objet JSON est attendu"},
        {"version not semantic", document("v0.1.175", linux_), std::nullopt,
         "document de version illisible : version v0.1.175 : "},
        {"no platforms", R"({"version":"0.1.175"})", std::nullopt, "document de version illisible : platforms absent"},
        {"entry without url", document("0.1.175", R"("linux-x86_64":{"signature":"c2ln"})"), std::nullopt,
         "document de version illisible : url absente pour linux-x86_64"},
        {"entry without signature", document("0.1.175", R"("linux-x86_64":{"url":"https://cdn/q"})"), std::nullopt,
         "document de version illisible : signature absente pour linux-x86_64"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // The result has two levels: the outer one holds a value or an error text, the inner one a
        // release or none. "Up to date" is therefore a success with an empty inside.
        const auto lu = maj::lire_le_document_de_version(c.texte, "linux-x86_64", "0.1.174");
        if (!c.erreur.empty()) {
            ASSERT_FALSE(lu);
            // Only the start is compared, since some messages go on with details after the prefix.
            EXPECT_TRUE(lu.error().starts_with(c.erreur)) << lu.error();
            continue;
        }
        ASSERT_TRUE(lu) << lu.error();
        // Has to stop the case on a mismatch: the expected url is dereferenced below without
        // another check.
        ASSERT_EQ(lu->has_value(), c.url.has_value());
        if (*lu) {
            EXPECT_EQ((*lu)->url, *c.url);
            EXPECT_EQ((*lu)->version_courante, "0.1.174");
            EXPECT_EQ((*lu)->notes, "Nouveautes");
            EXPECT_EQ((*lu)->date, "2026-01-02T03:04:05Z");
            EXPECT_EQ((*lu)->document, c.texte);
        }
    }
    // Notes and date are optional; the whole document travels as received.
    const auto sobre = maj::lire_le_document_de_version(
        fmt::format(R"({{"version":"1.0.0","notes":7,"platforms":{{{}}}}})", linux_), "linux-x86_64", "0.1.174");
    // Notes of the wrong type, here the number 7, count as absent and do not make the document
    // unreadable. The missing date is treated the same way.
    ASSERT_TRUE(sobre && *sobre);
    EXPECT_EQ((*sobre)->notes, std::nullopt);
    EXPECT_EQ((*sobre)->date, std::nullopt);
}

// The commands read the state the task publishes.
class CommandesDesMaj : public ::testing::Test, protected memoire::BancDuPont {
protected:
    // The state must be registered before a test obtains it or calls a command that reads it.
    CommandesDesMaj() { etats.enregistrer<MajAuLancement>(); }
};

TEST_F(CommandesDesMaj, LaunchRecordAndHiddenRestart)
{
    // Taken by reference: the changes below are made to the registered object itself, which is how
    // the commands get to see them.
    auto& maj = etats.obtenir<MajAuLancement>();
    // The state at rest: no step yet gives null, and the start counts as an ordinary one until a
    // fresh marker says otherwise.
    EXPECT_EQ(appeler("maj_au_lancement"), Json(nullptr));
    EXPECT_EQ(appeler("demarrage_cache"), Json(false));

    // A page that subscribes late still learns the record.
    maj.derniere_etape = EtapeDeMaj{Etape::telecharge, "0.1.175", 0.37, std::nullopt};
    EXPECT_EQ(appeler("maj_au_lancement"),
              Json::parse(R"({"etape":"telecharge","version":"0.1.175","part":0.37,"erreur":null})"));
    // The command follows the current record and remembers nothing: once it is emptied the answer
    // is null again.
    maj.derniere_etape.reset();
    EXPECT_EQ(appeler("maj_au_lancement"), Json(nullptr));

    // The flag is set by hand here; in the marker tests it is the reading of a fresh marker that
    // raises it.
    maj.demarrage_cache = true;
    EXPECT_EQ(appeler("demarrage_cache"), Json(true));
    EXPECT_EQ(appeler("update_obstacle"), Json(nullptr));
    EXPECT_EQ(appeler("distribution"), Json("site"));
}

} // namespace
} // namespace quillmoor
