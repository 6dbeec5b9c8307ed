/*
 * Checks what can be refused before any output exists (versions, file names, index.html, total
 * size), then writes a gzip-compressed tar. The listing records each file's size, and that size
 * goes into the tar header before the contents are read, so the copy has to find exactly as many
 * bytes. A single writer owns the libarchive handle, and entries pass through it one after
 * another, the generated card first. The archive is built under a temporary name and renamed once
 * it has closed without error.
 */
#include "plier.hpp"

#include "commun/utf8.hpp"
#include "commun/version.hpp"
#include "fichiers.hpp"
#include "interface/paquet.hpp"
#include "interface/poignees_archive.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

namespace quillmoor::outils {
namespace {

namespace fs = std::filesystem;
using interface::ArchiveEcrite;
using interface::EntreeArchive;

struct Fichier {
    std::string nom; // relative, "/" separators
    fs::path chemin;
    std::uintmax_t taille = 0;
};

// Names the unpacker would read back differently are refused here rather than
// producing a bundle that fails at launch.
Resultat<void> verifier_le_nom(const fs::path& relatif)
{
    // A backslash is an ordinary character in a POSIX file name, so "js\a.js" is a single
    // component here and is refused.
    for (const auto& composant : relatif) {
        const auto& texte = composant.native();
        if (!est_de_l_utf8(texte) || texte.find('\\') != std::string::npos) {
            return Echec(fmt::format("nom de fichier refuse : {}", apercu(relatif.native(), 256)));
        }
    }
    return {};
}

Resultat<std::vector<Fichier>> lister(const fs::path& dossier)
{
    std::error_code ec;
    if (!fs::is_directory(dossier, ec)) {
        return Echec(fmt::format("{} : pas un dossier", dossier.string()));
    }
    std::vector<Fichier> fichiers;
    fs::recursive_directory_iterator it(dossier, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Symbolic links are not followed: only files that really sit in the folder.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) {
            // Directories end up here too: the iterator still descends into them, but they get no
            // entry of their own, so an empty folder leaves no trace in the bundle.
            continue;
        }
        const auto relatif = it->path().lexically_relative(dossier);
        if (const auto nom = verifier_le_nom(relatif); !nom) {
            return Echec(nom.error());
        }
        // The generated card takes the place of any card the folder holds.
        if (relatif == "paquet.json") {
            // This concerns the root alone: "sub/paquet.json" has another relative path and is
            // packed like any file.
            continue;
        }
        const auto taille = it->file_size(ec);
        if (ec) {
            break;
        }
        fichiers.push_back({relatif.generic_string(), it->path(), taille});
    }
    // ec is set when the walk could not start or advance, or when a size could not be read.
    // Without this test a partial list would pass for the whole folder.
    if (ec) {
        return Echec(fmt::format("{} : {}", dossier.string(), ec.message()));
    }
    // Directory iteration has no specified order, so sorting is what makes the entry order
    // repeatable. The comparison is by character code: "a-b" comes before "a/b", since '-' is 0x2D
    // and '/' is 0x2F.
    std::ranges::sort(fichiers, {}, &Fichier::nom);
    return fichiers;
}

class Ecrivain {
public:
    explicit Ecrivain(ArchiveEcrite a) : a_(std::move(a)) {}

    Resultat<void> entete(const std::string& nom, std::uintmax_t taille)
    {
        const EntreeArchive e(archive_entry_new());
        if (!e) {
            return Echec("memoire insuffisante");
        }
        archive_entry_set_pathname_utf8(e.get(), nom.c_str());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        // The tar header precedes the data, so the size is promised here and the donnees calls
        // that follow must add up to it.
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(taille));
        archive_entry_set_mtime(e.get(), 0, 0);
        archive_entry_set_uid(e.get(), 0);
        archive_entry_set_gid(e.get(), 0);
        // libarchive's warnings differ from ARCHIVE_OK as well, so an entry it could only store
        // with a reservation stops the bundle.
        if (archive_write_header(a_.get(), e.get()) != ARCHIVE_OK) {
            return erreur(nom);
        }
        return {};
    }

    Resultat<void> donnees(const std::string& nom, std::string_view octets)
    {
        // The count is compared as a signed number because libarchive reports an error as a
        // negative value; a short write is refused by the same test.
        if (archive_write_data(a_.get(), octets.data(), octets.size()) != static_cast<la_ssize_t>(octets.size())) {
            return erreur(nom);
        }
        return {};
    }

    Resultat<void> fermer()
    {
        if (archive_write_close(a_.get()) != ARCHIVE_OK) {
            return erreur("archive");
        }
        return {};
    }

private:
    Resultat<void> erreur(std::string_view quoi)
    {
        const char* texte = archive_error_string(a_.get());
        return Echec(fmt::format("{} : {}", quoi, texte == nullptr ? "erreur d'ecriture" : texte));
    }

    ArchiveEcrite a_;
};

Resultat<void> copier(Ecrivain& ecrivain, const Fichier& fichier)
{
    std::ifstream entree(fichier.chemin, std::ios::binary);
    if (!entree) {
        return Echec(fmt::format("{} : illisible", fichier.chemin.string()));
    }
    if (auto r = ecrivain.entete(fichier.nom, fichier.taille); !r) {
        return r;
    }
    std::vector<char> tampon(64U << 10U);
    std::uintmax_t copies = 0;
    while (entree) {
        entree.read(tampon.data(), static_cast<std::streamsize>(tampon.size()));
        const auto lus = static_cast<std::size_t>(entree.gcount());
        // copies stays at or below taille, so the unsigned subtraction cannot wrap. With taille
        // 100 and 110 bytes read, 110 > 100 stops the loop before anything is written, and copies,
        // still 0, fails the test below.
        if (lus > fichier.taille - copies) {
            break;
        }
        copies += lus;
        if (auto r = ecrivain.donnees(fichier.nom, std::string_view(tampon.data(), lus)); !r) {
            return r;
        }
    }
    if (entree.bad() || copies != fichier.taille || entree.peek() != std::char_traits<char>::eof()) {
        return Echec(fmt::format("{} : modifie pendant la lecture", fichier.chemin.string()));
    }
    return {};
}

} // namespace

Resultat<void> plier(const DemandeDePliage& demande)
{
    const auto version = lire_la_version(demande.version);
    if (!version) {
        return Echec(fmt::format("version {}", version.error()));
    }
    const auto minimum = lire_la_version(demande.minimum);
    if (!minimum) {
        return Echec(fmt::format("minimum {}", minimum.error()));
    }
    if (auto serie = interface::verifier_la_serie(*version, *minimum); !serie) {
        return serie;
    }
    const auto fichiers = lister(demande.dossier);
    if (!fichiers) {
        return Echec(fichiers.error());
    }
    // Names are relative to the folder, so an index.html in a subfolder does not count.
    if (!std::ranges::any_of(*fichiers, [](const Fichier& f) { return f.nom == "index.html"; })) {
        return Echec(fmt::format("{} : index.html absente", demande.dossier.string()));
    }
    nlohmann::ordered_json carte;
    carte["version"] = demande.version;
    carte["logiciel_minimum"] = demande.minimum;
    const std::string fiche = carte.dump();

    std::uintmax_t total = fiche.size();
    for (const auto& f : *fichiers) {
        total += f.taille;
    }
    // The sum covers the card and the file contents, not the tar headers or padding; a total equal
    // to the limit passes.
    if (total > interface::taille_depliee_maximale) {
        return Echec("archive trop grosse une fois depliee");
    }

    const interface::LocaleUtf8 locale;
    ArchiveEcrite a(archive_write_new());
    if (!a) {
        return Echec("memoire insuffisante");
    }
    FichierPartiel partiel(demande.sortie);
    // The order matters: the "gzip:" option addresses a filter that must already be added, and
    // filter, format and options must be set before the archive is opened.
    if (archive_write_add_filter_gzip(a.get()) != ARCHIVE_OK ||
        archive_write_set_format_pax_restricted(a.get()) != ARCHIVE_OK ||
        // The gzip header would otherwise carry the time of the build.
        archive_write_set_options(a.get(), "gzip:!timestamp") != ARCHIVE_OK ||
        archive_write_open_filename(a.get(), partiel.chemin().c_str()) != ARCHIVE_OK) {
        const char* texte = archive_error_string(a.get());
        return Echec(fmt::format("{} : {}", partiel.chemin().string(), texte == nullptr ? "ecriture" : texte));
    }
    Ecrivain ecrivain(std::move(a));
    if (auto r = ecrivain.entete("paquet.json", fiche.size()); !r) {
        return r;
    }
    if (auto r = ecrivain.donnees("paquet.json", fiche); !r) {
        return r;
    }
    for (const auto& f : *fichiers) {
        if (auto r = copier(ecrivain, f); !r) {
            return r;
        }
    }
    // Closing writes the end of the tar and flushes the gzip stream, so it can still fail, on a
    // full disk for instance. It has to succeed before the rename gives the archive its final
    // name.
    if (auto r = ecrivain.fermer(); !r) {
        return r;
    }
    return renommer(partiel, demande.sortie);
}

} // namespace quillmoor::outils
