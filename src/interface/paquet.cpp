#include "interface/paquet.hpp"

#include "commun/json_strict.hpp"
#include "commun/utf8.hpp"
#include "interface/empreinte.hpp"
#include "interface/poignees_archive.hpp"
#include "interface/reecriture_html.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quillmoor::interface {
namespace {

constexpr std::string_view trop_grosse = "archive trop grosse une fois depliee";

// Beyond the data limit, names and entry headers cost memory and time too: a few
// hundred files make a real bundle, so these bounds only stop hostile archives.
constexpr std::size_t entrees_maximum = 100'000;
constexpr std::size_t taille_des_noms_maximale = 16U << 20U;

std::string erreur_de(archive* a)
{
    const char* texte = archive_error_string(a);
    return texte == nullptr ? std::string("erreur inconnue") : apercu(texte, 256);
}

bool separateur(char c)
{
    return c == '/' || c == '\\';
}

bool lettre_ascii(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The components of an entry path, "." and empty ones dropped. Both separators count,
// since a bundle may have been made on Windows.
Resultat<std::vector<std::string_view>> composants_du_chemin(std::string_view chemin)
{
    const auto refus = [&] { return Echec(fmt::format("chemin refuse : {}", apercu(chemin, 256))); };
    // A leading separator also covers shares ("\\serveur") and device paths ("\\?\").
    if (!chemin.empty() && separateur(chemin[0])) {
        return refus();
    }
    if (chemin.size() >= 2 && lettre_ascii(chemin[0]) && chemin[1] == ':') {
        return refus();
    }
    std::vector<std::string_view> composants;
    std::size_t debut = 0;
    while (debut <= chemin.size()) {
        auto fin = debut;
        while (fin < chemin.size() && !separateur(chemin[fin])) {
            ++fin;
        }
        const auto composant = chemin.substr(debut, fin - debut);
        if (composant == "..") {
            return refus();
        }
        if (!composant.empty() && composant != ".") {
            composants.push_back(composant);
        }
        debut = fin + 1;
    }
    if (!std::ranges::all_of(composants, est_de_l_utf8)) {
        return Echec("chemin illisible");
    }
    return composants;
}

std::string joindre(const std::vector<std::string_view>& composants)
{
    return fmt::format("{}", fmt::join(composants, "/"));
}

// Hard links are marked as regular files by the tar reader; they carry no data of
// their own that we want, so only true regular files count.
bool fichier_ordinaire(archive_entry* e)
{
    return archive_entry_filetype(e) == AE_IFREG && archive_entry_hardlink(e) == nullptr &&
           archive_entry_symlink(e) == nullptr;
}

// The entry's data, exactly `taille` bytes, into `donnees`. The blocks come
// straight from libarchive's buffer, copied once. The buffer is reserved, not
// filled, so a header that lies about its size costs address space, not memory.
Resultat<void> lire_les_donnees(archive* a, std::uint64_t taille, std::string& donnees)
{
    donnees.clear();
    donnees.reserve(taille);
    for (;;) {
        const void* bloc = nullptr;
        std::size_t longueur = 0;
        la_int64_t position = 0;
        const int r = archive_read_data_block(a, &bloc, &longueur, &position);
        if (r == ARCHIVE_EOF) {
            // The end says where the entry ends: past the last block, a hole.
            if (position > 0 && static_cast<std::uint64_t>(position) <= taille &&
                static_cast<std::uint64_t>(position) > donnees.size()) {
                donnees.resize(static_cast<std::size_t>(position), '\0');
            }
            break;
        }
        if (r != ARCHIVE_OK) {
            return Echec(erreur_de(a));
        }
        if (position < 0 || static_cast<std::uint64_t>(position) < donnees.size()) {
            return Echec("blocs de donnees dans le desordre");
        }
        const auto debut = static_cast<std::uint64_t>(position);
        if (debut > taille || longueur > taille - debut) {
            return Echec("plus de donnees que la taille declaree");
        }
        donnees.resize(static_cast<std::size_t>(debut), '\0'); // a hole, in a sparse entry
        donnees.append(static_cast<const char*>(bloc), longueur);
    }
    if (donnees.size() != taille) {
        return Echec("donnees tronquees");
    }
    return {};
}

// One regular file of the archive, its key ("/" + path) and its bytes.
struct Entree {
    std::string cle;
    std::string donnees;
};

// Where the reader gets a buffer for each entry's data, and hands the entry.
struct Recepteur {
    std::function<std::string(std::uint64_t taille)> tampon;
    std::function<void(Entree)> recevoir;
};

// Reads and checks every entry, handing each regular file to `recevoir` in archive
// order. Stops at the first fault; what was handed over before it is then to drop.
Resultat<void> lire_les_fichiers(std::span<const std::uint8_t> octets, const Recepteur& recepteur)
{
    // Checked here because libarchive always accepts uncompressed input too.
    if (octets.size() < 2 || octets[0] != 0x1F || octets[1] != 0x8B) {
        return Echec("archive : pas un flux gzip");
    }
    const LocaleUtf8 locale;
    const ArchiveLue a(archive_read_new());
    if (!a) {
        return Echec("archive : memoire insuffisante");
    }
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (const char* jeu = LocaleUtf8::jeu_des_noms_bruts();
        jeu != nullptr && archive_read_set_format_option(a.get(), "tar", "hdrcharset", jeu) != ARCHIVE_OK) {
        return Echec(fmt::format("archive : {}", erreur_de(a.get())));
    }
    if (archive_read_open_memory(a.get(), octets.data(), octets.size()) != ARCHIVE_OK) {
        return Echec(fmt::format("archive : {}", erreur_de(a.get())));
    }

    std::uint64_t total = 0;
    std::size_t taille_des_noms = 0;
    for (std::size_t n = 0;; ++n) {
        archive_entry* e = nullptr;
        // Anything but OK stops: a warning means a name that could not be converted or
        // a damaged header that the reader would skip past.
        const int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) {
            // Whatever follows the end-of-archive blocks, in the gzip stream or after
            // it, is never read: it cannot reach the files, and the signature covers it.
            break;
        }
        if (r != ARCHIVE_OK) {
            return Echec(fmt::format("archive : {}", erreur_de(a.get())));
        }
        // One gzip layer over tar, not gzip over gzip.
        if (n == 0 && archive_filter_count(a.get()) != 2) {
            return Echec("archive : un seul flux gzip attendu autour du tar");
        }
        if (n >= entrees_maximum) {
            return Echec(std::string(trop_grosse));
        }
        if (!fichier_ordinaire(e)) {
            continue;
        }
        // The UTF-8 form where libarchive has one (the only one on systems without a
        // UTF-8 locale), else the name as stored, which the checks below refuse if bad.
        const char* chemin = archive_entry_pathname_utf8(e);
        if (chemin == nullptr) {
            chemin = archive_entry_pathname(e);
        }
        if (chemin == nullptr) {
            return Echec("archive : chemin d'entree illisible");
        }
        const auto composants = composants_du_chemin(chemin);
        if (!composants) {
            return Echec(composants.error());
        }
        if (composants->empty() || composants->back().starts_with("._")) {
            continue;
        }
        if (!archive_entry_size_is_set(e) || archive_entry_size(e) < 0) {
            return Echec("archive : taille d'entree inconnue");
        }
        const auto taille = static_cast<std::uint64_t>(archive_entry_size(e));
        total += taille;
        const auto nom = joindre(*composants);
        taille_des_noms += nom.size() + 1;
        if (total > taille_depliee_maximale || taille_des_noms > taille_des_noms_maximale) {
            return Echec(std::string(trop_grosse));
        }
        Entree entree{"/" + nom, recepteur.tampon(taille)};
        if (auto lu = lire_les_donnees(a.get(), taille, entree.donnees); !lu) {
            return Echec(fmt::format("{} : {}", nom, lu.error()));
        }
        recepteur.recevoir(std::move(entree));
    }
    return {};
}

// Entries on their way from the reading thread to the one that hashes and
// rewrites them. Bounded, so a reader far ahead does not hold the whole
// bundle twice; one entry larger than the bound still passes alone.
class FileDesEntrees {
public:
    void deposer(Entree e)
    {
        std::unique_lock verrou(verrou_);
        place_.wait(verrou, [&] {
            return abandonnee_ || entrees_.empty() ||
                   (octets_ + e.donnees.size() <= octets_maximum && entrees_.size() < entrees_en_attente_maximum);
        });
        if (abandonnee_) {
            return;
        }
        octets_ += e.donnees.size();
        entrees_.push_back(std::move(e));
        arrivee_.notify_one();
    }

    void finir(Resultat<void> issue)
    {
        const std::scoped_lock verrou(verrou_);
        issue_ = std::move(issue);
        arrivee_.notify_one();
    }

    // The taker leaves early: the reader must not wait for room any more.
    void abandonner()
    {
        const std::scoped_lock verrou(verrou_);
        abandonnee_ = true;
        place_.notify_all();
    }

    // The next entry, or nothing once the reader has finished and all were taken.
    std::optional<Entree> prendre()
    {
        std::unique_lock verrou(verrou_);
        arrivee_.wait(verrou, [&] { return !entrees_.empty() || issue_.has_value(); });
        if (entrees_.empty()) {
            return std::nullopt;
        }
        Entree e = std::move(entrees_.front());
        entrees_.pop_front();
        octets_ -= e.donnees.size();
        place_.notify_one();
        return e;
    }

    [[nodiscard]] Resultat<void> issue() const
    {
        const std::scoped_lock verrou(verrou_);
        return issue_.value_or(Resultat<void>{});
    }

    // A buffer the taker gave back, the smallest that holds `taille` bytes if
    // one does, else an empty one.
    std::string tampon(std::uint64_t taille)
    {
        const std::scoped_lock verrou(verrou_);
        auto choisi = rendus_.end();
        for (auto it = rendus_.begin(); it != rendus_.end(); ++it) {
            if (it->capacity() >= taille && (choisi == rendus_.end() || it->capacity() < choisi->capacity())) {
                choisi = it;
            }
        }
        if (choisi == rendus_.end()) {
            return {};
        }
        std::string t = std::move(*choisi);
        octets_rendus_ -= t.capacity();
        *choisi = std::move(rendus_.back());
        rendus_.pop_back();
        return t;
    }

    // Gives a buffer back to the reader, as long as those kept stay under the bound.
    void rendre(std::string t)
    {
        const std::scoped_lock verrou(verrou_);
        if (octets_rendus_ + t.capacity() <= octets_maximum) {
            octets_rendus_ += t.capacity();
            rendus_.push_back(std::move(t));
        }
    }

private:
    static constexpr std::size_t octets_maximum = 16U << 20U;
    static constexpr std::size_t entrees_en_attente_maximum = 4096;
    std::vector<std::string> rendus_;
    std::size_t octets_rendus_ = 0;
    mutable std::mutex verrou_;
    std::condition_variable place_;
    std::condition_variable arrivee_;
    std::deque<Entree> entrees_;
    std::size_t octets_ = 0;
    bool abandonnee_ = false;
    std::optional<Resultat<void>> issue_;
};

// What the unpacking keeps of each entry. A path seen twice keeps its last
// entry, its data and its hashes alike.
struct Depot {
    std::map<std::string, std::string, std::less<>> fichiers;
    std::map<std::string, std::string, std::less<>> empreintes_des_scripts;
    std::map<std::string, std::vector<std::string>, std::less<>> empreintes_des_pages;

    // Keeps the entry's data, or a copy of it when its buffer goes back to the
    // reader; returns the buffer then.
    std::optional<std::string> ranger(Entree e, bool copier)
    {
        std::optional<std::string> tampon;
        if (e.cle.ends_with(".html")) {
            auto page = reecrire_la_page(e.donnees);
            empreintes_des_pages.insert_or_assign(e.cle, std::move(page.empreintes));
            tampon = std::exchange(e.donnees, std::move(page.texte));
        } else if (copier) {
            tampon = std::exchange(e.donnees, std::string(e.donnees));
        }
        if (e.cle.ends_with(".js") || e.cle.ends_with(".mjs")) {
            empreintes_des_scripts.insert_or_assign(e.cle, source_d_empreinte(e.donnees));
        }
        fichiers.insert_or_assign(std::move(e.cle), std::move(e.donnees));
        return tampon;
    }
};

// Inflating sets the pace: the archive is read on a thread of its own while
// this one hashes, rewrites and keeps what has already come out. The reader
// fills buffers this thread gives back, already in memory, so that the page
// faults of the kept copies fall on this thread. Without a thread to be had,
// one does both in turn.
Resultat<Depot> lire_et_ranger(std::span<const std::uint8_t> archive)
{
    Depot depot;
    FileDesEntrees file;
    std::optional<std::jthread> lecteur;
    try {
        lecteur.emplace([&file, archive] {
            file.finir(
                lire_les_fichiers(archive, Recepteur{[&file](std::uint64_t taille) { return file.tampon(taille); },
                                                     [&file](Entree e) { file.deposer(std::move(e)); }}));
        });
    } catch (const std::system_error&) {
        const Recepteur seul{[](std::uint64_t) { return std::string(); },
                             [&depot](Entree e) { (void)depot.ranger(std::move(e), false); }};
        if (auto lu = lire_les_fichiers(archive, seul); !lu) {
            return Echec(lu.error());
        }
        return depot;
    }
    {
        // Declared after the thread, so that however this block is left the reader
        // is released before the thread is joined.
        const auto liberer = [](FileDesEntrees* f) { f->abandonner(); };
        const std::unique_ptr<FileDesEntrees, decltype(liberer)> garde(&file, liberer);
        while (auto e = file.prendre()) {
            if (auto tampon = depot.ranger(std::move(*e), true)) {
                file.rendre(std::move(*tampon));
            }
        }
    }
    lecteur.reset();
    if (auto lu = file.issue(); !lu) {
        return Echec(lu.error());
    }
    return depot;
}

} // namespace

Resultat<Fiche> lire_la_fiche(std::string_view texte)
{
    const auto json = lire_le_json_strict(texte);
    if (!json) {
        return Echec(json.error());
    }
    if (!json->is_object()) {
        return Echec("un objet JSON est attendu");
    }
    auto version = texte_requis(*json, "version");
    if (!version) {
        return Echec(version.error());
    }
    auto minimum = texte_requis(*json, "logiciel_minimum");
    if (!minimum) {
        return Echec(minimum.error());
    }
    return Fiche{std::move(*version), std::move(*minimum)};
}

PaquetDeplie::PaquetDeplie(PaquetDeplie&& autre) noexcept
    : SourceDeContenu(), fiche_version(std::move(autre.fiche_version)), fiche_minimum(std::move(autre.fiche_minimum)),
      fichiers(std::move(autre.fichiers)), empreintes_des_pages(std::move(autre.empreintes_des_pages)),
      empreintes_des_scripts(std::move(autre.empreintes_des_scripts))
{
}

PaquetDeplie& PaquetDeplie::operator=(PaquetDeplie&& autre) noexcept
{
    fiche_version = std::move(autre.fiche_version);
    fiche_minimum = std::move(autre.fiche_minimum);
    fichiers = std::move(autre.fichiers);
    empreintes_des_pages = std::move(autre.empreintes_des_pages);
    empreintes_des_scripts = std::move(autre.empreintes_des_scripts);
    return *this;
}

const std::string* PaquetDeplie::obtenir(std::string_view cle) const
{
    const auto it = fichiers.find(cle);
    return it == fichiers.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string_view, std::string_view>> PaquetDeplie::enumerer() const
{
    std::vector<std::pair<std::string_view, std::string_view>> tout;
    tout.reserve(fichiers.size());
    for (const auto& [cle, octets] : fichiers) {
        tout.emplace_back(cle, octets);
    }
    return tout;
}

std::vector<std::string> PaquetDeplie::empreintes_pour_la_page(std::string_view cle) const
{
    std::vector<std::string> empreintes = empreintes_des_scripts;
    if (const auto it = empreintes_des_pages.find(cle); it != empreintes_des_pages.end()) {
        empreintes.insert(empreintes.end(), it->second.begin(), it->second.end());
    }
    return empreintes;
}

Resultat<PaquetDeplie> deplier_le_paquet(std::span<const std::uint8_t> archive)
{
    auto depot = lire_et_ranger(archive);
    if (!depot) {
        return Echec(depot.error());
    }
    auto& fichiers = depot->fichiers;
    auto noeud_fiche = fichiers.extract("/paquet.json");
    if (noeud_fiche.empty()) {
        return Echec("paquet.json absente");
    }
    const auto fiche = lire_la_fiche(noeud_fiche.mapped());
    if (!fiche) {
        return Echec(fmt::format("paquet.json illisible : {}", fiche.error()));
    }
    if (const auto v = lire_la_version(fiche->version); !v) {
        return Echec(fmt::format("paquet.json : version {}", v.error()));
    }
    auto minimum = lire_la_version(fiche->logiciel_minimum);
    if (!minimum) {
        return Echec(fmt::format("paquet.json : minimum {}", minimum.error()));
    }
    if (!fichiers.contains("/index.html")) {
        return Echec("index.html absente");
    }

    PaquetDeplie paquet;
    paquet.fiche_version = fiche->version;
    paquet.fiche_minimum = std::move(*minimum);
    for (auto& [cle, empreinte] : depot->empreintes_des_scripts) {
        paquet.empreintes_des_scripts.push_back(std::move(empreinte));
    }
    std::ranges::sort(paquet.empreintes_des_scripts);
    for (auto& [cle, empreintes] : depot->empreintes_des_pages) {
        paquet.empreintes_des_pages.emplace(cle, std::move(empreintes));
    }
    paquet.fichiers = std::move(fichiers);
    return paquet;
}

Resultat<PaquetDeplie> deplier_le_paquet(std::string_view archive)
{
    return deplier_le_paquet(std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()));
}

Resultat<void> verifier_la_serie(const Version& version, const Version& minimum)
{
    if (version == minimum) {
        return {};
    }
    Version base = version;
    base.construction.clear();
    if (!version.construction.empty() && base >= minimum) {
        return {};
    }
    return Echec(fmt::format("version {} hors de la serie des coquilles : des pages pour les coquilles {} et "
                             "suivantes se numerotent {}+N, sans quoi elles passeraient devant les pages des "
                             "coquilles publiees apres elles",
                             version.texte(), minimum.texte(), minimum.texte()));
}

} // namespace quillmoor::interface
