#include "commun/journal.hpp"

#include "commun/diagnostic.hpp"
#include "commun/systeme.hpp"
#include "commun/utf8.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <utility>

namespace quillmoor {
namespace {

constexpr std::string_view masque = "\xE2\x80\xA6";

// Lines waiting beyond this are dropped and counted: a flood of diagnostics
// must not grow the memory while the disk is slow.
constexpr std::size_t attente_maximale = std::size_t{512} * 1024;
// One write per batch, small enough to stay far below the file's limit.
constexpr std::size_t lot_maximal = std::size_t{64} * 1024;

// Longer than any line the journal writes (a diagnostic is cut at 2000 bytes).
constexpr std::size_t longueur_maximale_lue = 4096;

constexpr std::array<std::string_view, 10> parametres_secrets{
    "code",     "state",         "token",    "access_token", "refresh_token",
    "id_token", "code_verifier", "verifier", "secret",       "password"};

bool fin_d_adresse(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '"' || c == '\'' || c == '<' || c == '>' ||
           c == ')' || c == ']';
}

bool caractere_de_nom(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool egal_sans_casse(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Masks the rest of a value that starts at `i`, up to the next space or separator.
std::size_t masquer_la_valeur(std::string& sortie, std::string_view texte, std::size_t i)
{
    std::size_t fin = i;
    while (fin < texte.size() && !fin_d_adresse(texte[fin]) && texte[fin] != '&' && texte[fin] != ',' &&
           texte[fin] != ';') {
        ++fin;
    }
    if (fin > i) {
        sortie += masque;
    }
    return fin;
}

} // namespace

std::filesystem::path fichier_du_journal(const std::filesystem::path& dossier)
{
    return dossier / "journal.log";
}

std::filesystem::path fichier_precedent_du_journal(const std::filesystem::path& fichier)
{
    auto precedent = fichier;
    precedent += ".1";
    return precedent;
}

std::string sans_secret(std::string_view texte)
{
    std::string sortie;
    sortie.reserve(texte.size());
    std::size_t i = 0;
    while (i < texte.size()) {
        // An address: kept up to its query or fragment.
        if (texte.substr(i).starts_with("://")) {
            sortie += "://";
            i += 3;
            while (i < texte.size() && !fin_d_adresse(texte[i])) {
                if (texte[i] == '?' || texte[i] == '#') {
                    sortie += texte[i];
                    sortie += masque;
                    while (i < texte.size() && !fin_d_adresse(texte[i])) {
                        ++i;
                    }
                    break;
                }
                sortie += texte[i++];
            }
            continue;
        }
        if (texte.substr(i).starts_with("Bearer ")) {
            sortie += "Bearer ";
            i = masquer_la_valeur(sortie, texte, i + 7);
            continue;
        }
        // A whole word that names sign-in material, followed by "=" or ": ".
        if (caractere_de_nom(texte[i]) && (i == 0 || !caractere_de_nom(texte[i - 1]))) {
            std::size_t fin = i;
            while (fin < texte.size() && caractere_de_nom(texte[fin])) {
                ++fin;
            }
            const std::string_view nom = texte.substr(i, fin - i);
            const bool secret =
                std::ranges::any_of(parametres_secrets, [nom](std::string_view p) { return egal_sans_casse(nom, p); });
            sortie += nom;
            i = fin;
            if (secret && i < texte.size() && (texte[i] == '=' || texte[i] == ':')) {
                sortie += texte[i++];
                if (i < texte.size() && texte[i] == ' ' && texte[i - 1] == ':') {
                    sortie += texte[i++];
                }
                i = masquer_la_valeur(sortie, texte, i);
            }
            continue;
        }
        sortie += texte[i++];
    }
    return sortie;
}

std::string ligne_du_journal(std::chrono::system_clock::time_point quand, std::int64_t processus,
                             std::string_view ligne_de_diagnostic)
{
    const auto secondes = std::chrono::floor<std::chrono::seconds>(quand);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(quand - secondes).count();
    std::string ligne = fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z {} ", secondes, ms, processus);
    ligne += sans_secret(ligne_de_diagnostic);
    if (!ligne.ends_with('\n')) {
        ligne += '\n';
    }
    return ligne;
}

std::vector<std::string> dernieres_lignes_du_journal(const std::filesystem::path& fichier, std::size_t nombre)
{
    const auto lire = [](const std::filesystem::path& chemin) {
        std::vector<std::string> lignes;
        std::ifstream flux(chemin, std::ios::binary);
        if (!flux) {
            return lignes;
        }
        // Another program may have grown the file: never more than the limit, from its end.
        flux.seekg(0, std::ios::end);
        const auto taille = static_cast<std::uintmax_t>(std::max<std::streamoff>(flux.tellg(), 0));
        const auto debut = taille > taille_maximale_du_journal ? taille - taille_maximale_du_journal : 0;
        flux.seekg(static_cast<std::streamoff>(debut));
        std::string ligne;
        if (debut > 0) {
            std::getline(flux, ligne); // a cut line
        }
        while (std::getline(flux, ligne)) {
            // The file is outside data once written: a line no writer of ours
            // makes (too long, not UTF-8) is shown cut and made valid.
            if (ligne.size() > longueur_maximale_lue) {
                ligne.resize(longueur_maximale_lue);
            }
            lignes.push_back(utf8_avec_remplacement(ligne));
        }
        return lignes;
    };
    auto lignes = lire(fichier);
    if (lignes.size() < nombre) {
        auto precedentes = lire(fichier_precedent_du_journal(fichier));
        const auto manque = std::min(nombre - lignes.size(), precedentes.size());
        lignes.insert(lignes.begin(), std::make_move_iterator(precedentes.end() - static_cast<std::ptrdiff_t>(manque)),
                      std::make_move_iterator(precedentes.end()));
    }
    if (lignes.size() > nombre) {
        lignes.erase(lignes.begin(), lignes.end() - static_cast<std::ptrdiff_t>(nombre));
    }
    return lignes;
}

JournalFichier::JournalFichier(std::filesystem::path fichier, std::uintmax_t limite)
    : fichier_(std::move(fichier)), limite_(limite), fil_([this] { travailler(); })
{
}

JournalFichier::~JournalFichier()
{
    {
        std::scoped_lock v(verrou_);
        fin_ = true;
    }
    reveil_.notify_one();
    fil_.join();
}

void JournalFichier::ecrire(std::string_view ligne_de_diagnostic)
{
    // Only the date is taken here: the caller may be the event loop, and the
    // writing thread makes the line.
    EnAttente entree{.quand = std::chrono::system_clock::now(), .ligne = std::string(ligne_de_diagnostic)};
    {
        std::scoped_lock v(verrou_);
        ++recues_;
        if (octets_en_attente_ + entree.ligne.size() > attente_maximale) {
            ++lignes_perdues_;
            ++traitees_;
            return;
        }
        octets_en_attente_ += entree.ligne.size();
        attente_.push_back(std::move(entree));
    }
    reveil_.notify_one();
}

void JournalFichier::vider()
{
    std::unique_lock v(verrou_);
    const auto jusqu_a = recues_;
    ecrit_.wait(v, [&] { return traitees_ >= jusqu_a; });
}

std::optional<std::string> JournalFichier::erreur() const
{
    std::scoped_lock v(verrou_);
    return erreur_;
}

void JournalFichier::travailler()
{
    std::unique_lock v(verrou_);
    for (;;) {
        reveil_.wait(v, [this] { return fin_ || !attente_.empty(); });
        if (attente_.empty()) {
            return; // fin_, and nothing left to write
        }
        std::vector<EnAttente> pris;
        std::uint64_t perdues = std::exchange(lignes_perdues_, 0);
        // A batch never fills the file alone: it stays within its limit (the
        // date and process add a few dozen bytes to each line).
        const auto plafond = std::min<std::uintmax_t>(lot_maximal, limite_ / 4);
        std::uintmax_t taille = 0;
        while (!attente_.empty() && (pris.empty() || taille + attente_.front().ligne.size() + 48 <= plafond)) {
            octets_en_attente_ -= attente_.front().ligne.size();
            taille += attente_.front().ligne.size() + 48;
            pris.push_back(std::move(attente_.front()));
            attente_.pop_front();
        }
        const auto dans_le_lot = static_cast<std::uint64_t>(pris.size());
        const bool deja_en_echec = erreur_.has_value();
        v.unlock();
        const auto processus = systeme::numero_du_processus();
        std::string lot;
        if (perdues > 0) {
            lot = ligne_du_journal(std::chrono::system_clock::now(), processus,
                                   ligne_de_diagnostic("journal", fmt::format("{} lignes perdues", perdues)));
        }
        for (const auto& e : pris) {
            lot += ligne_du_journal(e.quand, processus, e.ligne);
        }
        auto ecrit = ajouter_au_journal(fichier_, lot, limite_);
        if (!ecrit && !deja_en_echec) {
            // Said once when the writes start failing (a full disk fails every
            // batch), on standard error only: the journal cannot take it.
            systeme::ecrire_sur_l_erreur_standard(
                ligne_de_diagnostic("journal", fmt::format("journal non ecrit : {}", ecrit.error())));
        }
        v.lock();
        // The report shows the failure too; the lines of a batch that could not
        // be written are counted, and the next batch written says how many.
        erreur_ = ecrit ? std::nullopt : std::optional(ecrit.error());
        if (!ecrit) {
            lignes_perdues_ += perdues + dans_le_lot;
        }
        traitees_ += dans_le_lot;
        ecrit_.notify_all();
    }
}

namespace {

std::mutex verrou_du_processus;
std::shared_ptr<JournalFichier> journal_actuel;

} // namespace

JournalDuProcessus::JournalDuProcessus(std::shared_ptr<JournalFichier> journal)
{
    std::scoped_lock v(verrou_du_processus);
    journal_actuel = std::move(journal);
}

JournalDuProcessus::~JournalDuProcessus()
{
    std::shared_ptr<JournalFichier> fini;
    {
        std::scoped_lock v(verrou_du_processus);
        fini = std::move(journal_actuel);
    }
    if (fini) {
        fini->vider();
    }
}

std::shared_ptr<JournalFichier> journal_du_processus()
{
    std::scoped_lock v(verrou_du_processus);
    return journal_actuel;
}

} // namespace quillmoor
