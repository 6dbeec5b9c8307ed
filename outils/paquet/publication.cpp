/*
 * Produces the two JSON documents that announce a release, one for a program and one for an
 * interface bundle. Both paths run the same way: the request's texts are checked, the artifact is
 * read with its signature and key, it is judged by the functions shared with the verification
 * commands, and the document is written last. A failure at any step returns before the output is
 * touched. The version written is the canonical text, and the signature is the very text that was
 * judged.
 */
#include "publication.hpp"

#include "commun/utf8.hpp"
#include "commun/version.hpp"
#include "fichiers.hpp"
#include "interface/paquet.hpp"
#include "verifier.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <regex>

namespace quillmoor::outils {
namespace {

namespace fs = std::filesystem;

fs::path signature_de(const fs::path& fichier, const fs::path& signature)
{
    // += appends to the file name without a separator: "app.tar.gz" becomes "app.tar.gz.minisig".
    // It works on a copy, so the caller's path is unchanged.
    return signature.empty() ? fs::path(fichier) += ".minisig" : signature;
}

// The shell fetches https addresses only; the rest keeps a pasted typo, a
// space or a line end, from being published.
Resultat<void> verifier_l_adresse(std::string_view url)
{
    constexpr std::string_view schema = "https://";
    // The cast matters where char is signed: the byte 0xC3, which begins "é" in UTF-8, would be
    // -61 there and be refused as a control character.
    const bool lisible = est_de_l_utf8(url) && std::ranges::none_of(url, [](char c) {
                             return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
                         });
    if (!lisible || !url.starts_with(schema) || url.size() == schema.size()) {
        return Echec(fmt::format("adresse refusee : \"{}\" (une adresse https:// est attendue)", url));
    }
    return {};
}

// RFC 3339, as the page shows it: 2026-12-01T10:00:00Z, or with an offset.
Resultat<void> verifier_la_date(const std::string& date)
{
    // regex_match must cover the whole string, so trailing text or a line end is refused. Seconds
    // stop at 59, and the "T" and "Z" must be capitals. Being static, the expression is compiled
    // once.
    static const std::regex forme(R"(\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])T([01]\d|2[0-3]):[0-5]\d:[0-5]\d)"
                                  R"((\.\d+)?(Z|[+-]([01]\d|2[0-3]):[0-5]\d))");
    if (!std::regex_match(date, forme)) {
        return Echec(fmt::format("date refusee : \"{}\" (forme attendue : 2026-12-01T10:00:00Z)", date));
    }
    return {};
}

std::string maintenant()
{
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&t, &utc);
    // tm_year counts from 1900 and tm_mon from 0: 126 and 11 give "2026-12". The padded fields
    // match the form verifier_la_date expects.
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::string en_texte(const nlohmann::ordered_json& document)
{
    return document.dump(2) + "\n";
}

} // namespace

Resultat<void> publier_le_programme(const PublicationDuProgramme& publication)
{
    if (auto r = verifier_l_adresse(publication.url); !r) {
        return r;
    }
    const std::string date = publication.date.value_or(maintenant());
    if (auto r = verifier_la_date(date); !r) {
        return r;
    }
    // dump() throws on invalid UTF-8 by default, so the notes are refused here with an ordinary
    // error instead.
    if (publication.notes && !est_de_l_utf8(*publication.notes)) {
        return Echec("notes : texte UTF-8 invalide");
    }
    const auto pieces = lire_les_pieces(publication.fichier, signature_de(publication.fichier, publication.signature),
                                        publication.cle, taille_de_programme_maximale);
    if (!pieces) {
        return Echec(pieces.error());
    }
    const auto version = juger_le_programme(*pieces, publication.plateforme, publication.version);
    if (!version) {
        return Echec(version.error());
    }
    nlohmann::ordered_json document;
    document["version"] = *version;
    // The test is on presence, not length: notes given as an empty text still produce the key.
    if (publication.notes) {
        document["notes"] = *publication.notes;
    }
    document["pub_date"] = date;
    nlohmann::ordered_json entree;
    entree["url"] = publication.url;
    entree["signature"] = pieces->signature;
    // Indexing creates "platforms" on the spot. The document is built from nothing at each call,
    // so it holds this one platform and replaces whatever the output announced before.
    document["platforms"][publication.plateforme] = std::move(entree);
    if (publication.obligatoire) {
        document["severite"] = "obligatoire";
    }
    return ecrire_d_un_coup(publication.sortie, en_texte(document));
}

// The request has no version field: the version comes from the card inside the bundle, once the
// signature has been accepted.
Resultat<void> publier_l_interface(const PublicationDeLInterface& publication)
{
    if (auto r = verifier_l_adresse(publication.url); !r) {
        return r;
    }
    const auto pieces = lire_les_pieces(publication.archive, signature_de(publication.archive, publication.signature),
                                        publication.cle, taille_d_archive_maximale);
    if (!pieces) {
        return Echec(pieces.error());
    }
    const auto bilan = juger_le_paquet(*pieces);
    if (!bilan) {
        return Echec(bilan.error());
    }
    // The shell takes the manifest's version in its canonical text and wants
    // the card to give exactly that.
    const auto version = lire_la_version(bilan->version);
    if (!version) {
        return Echec(fmt::format("version illisible : {}", version.error()));
    }
    if (version->texte() != bilan->version) {
        return Echec(fmt::format("le manifeste annonce {}, le paquet dit {}", version->texte(), bilan->version));
    }
    // Read back from the card it carries: its minimum was checked by the shell's own reader.
    if (auto serie = interface::verifier_la_serie(*version, *lire_la_version(bilan->minimum)); !serie) {
        return serie;
    }
    nlohmann::ordered_json manifeste;
    manifeste["version"] = version->texte();
    manifeste["url"] = publication.url;
    manifeste["signature"] = pieces->signature;
    return ecrire_d_un_coup(publication.sortie, en_texte(manifeste));
}

} // namespace quillmoor::outils
