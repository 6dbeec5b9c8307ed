// The diagnostic report a user hands to support, and the commands that gather
// and hand it over.
#include "coquille/rapport.hpp"

#include "bureau/bureau.hpp"
#include "bureau/jeton.hpp"
#include "commun/dossiers.hpp"
#include "commun/fichiers.hpp"
#include "commun/journal.hpp"
#include "commun/utf8.hpp"
#include "interface/dossier_de_l_interface.hpp"
#include "interface/etat.hpp"
#include "interface/interface_du_lancement.hpp"
#include "maj/essai_du_programme.hpp"
#include "maj/maj_au_lancement.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>

namespace quillmoor::coquille {
namespace {

using pont::Appel;
using pont::Arguments;
using pont::CommandeDe;
using pont::Issue;

Json texte_ou_nul(const std::optional<std::string>& texte)
{
    return texte ? Json(*texte) : Json(nullptr);
}

// The switch has no default, so a compiler that checks enumerations can point out a new
// enumerator. Until it gets a case, such a value would read "indisponible".
std::string_view mot_du_lieu(bureau::LieuDuJeton lieu)
{
    switch (lieu) {
    case bureau::LieuDuJeton::coffre: return "coffre";
    case bureau::LieuDuJeton::fichier: return "fichier";
    case bureau::LieuDuJeton::aucun: return "aucun";
    case bureau::LieuDuJeton::indisponible: break;
    }
    return "indisponible";
}

// What the event loop knows, copied out for the pool.
struct FaitsDeLaBoucle {
    std::string version;
    std::string identifiant;
    std::string schema;
    // An empty optional in these fields becomes JSON null in the report, which keeps "unknown"
    // apart from an empty text.
    std::optional<std::string> interface_servie;
    bool a_l_essai = false;
    std::optional<std::filesystem::path> dossier_de_l_interface;
    std::optional<maj::EtapeDeMaj> etape;
    bool hote_du_plateau = false;
    std::optional<std::string> affichage;
    std::string moteur;
    std::optional<std::filesystem::path> journal;
    std::optional<std::string> erreur_du_journal;
};

// Reads the shared state, the window system and the journal's description before the pool job
// starts, so that the job works on copies and does not touch them from another thread.
FaitsDeLaBoucle faits_de_la_boucle(Contexte& c)
{
    auto& interface = c.etats.obtenir<interface::InterfaceDuLancement>();
    // Designated initialisers must follow the order of the fields; those left out keep their
    // defaults and are filled in below when their source exists.
    FaitsDeLaBoucle f{
        .version = c.configuration.version,
        .identifiant = c.configuration.identifiant,
        .schema = c.configuration.schema_des_liens,
        .interface_servie = interface.version,
        .a_l_essai = interface.a_l_essai.load(),
        .dossier_de_l_interface = interface.dossier,
        .etape = c.etats.obtenir<maj::MajAuLancement>().etape(),
        .moteur = c.coquille.version_du_moteur(),
    };
    f.hote_du_plateau = c.bureau.plateau.hote_present();
    if (c.assistance != nullptr) {
        f.affichage = c.assistance->serveur_d_affichage();
        // At this point moteur holds only the version, so "2.4" becomes the engine's name, a
        // space, then "2.4". Without assistance the bare version is reported.
        f.moteur = fmt::format("{} {}", c.assistance->nom_du_moteur(), f.moteur);
    }
    if (c.journal) {
        f.journal = c.journal->fichier();
        f.erreur_du_journal = c.journal->erreur();
    }
    return f;
}

// Joins three sources: the facts copied from the event loop, the state stored in the interface
// folder, and the journal lines that explain refusals.
Json interface_en_json(const FaitsDeLaBoucle& f, std::span<const std::string> lignes)
{
    Json stockees = Json::array();
    Json refusees = Json::array();
    Json confirmee = nullptr;
    Json essai = nullptr;
    // Without a folder, "telechargement" is false, the two lists stay empty, and "confirmee" and
    // "essai" stay null; the running version is still reported.
    if (f.dossier_de_l_interface) {
        for (const auto& v : interface::lister_les_paquets(*f.dossier_de_l_interface)) {
            stockees.push_back(v.texte());
        }
        const auto etat = interface::lire_l_etat(*f.dossier_de_l_interface);
        confirmee = texte_ou_nul(etat.confirmee);
        if (etat.essai) {
            essai = Json{{"version", etat.essai->version}, {"lancements", etat.essai->lancements}};
        }
        for (const auto& v : etat.refusees) {
            // The reason was said when the bundle was refused or set aside.
            auto ligne = derniere_ligne_de(lignes, "interface", v + " refusee : ");
            // For version 1.4.0 this looks for the latest line starting "[interface] 1.4.0 refusee
            // : " after its date and process. A refusal line wins over an "ecartee" one even if
            // the latter is more recent. If neither is among the lines read, the version is still
            // listed, with a null reason.
            if (!ligne) {
                ligne = derniere_ligne_de(lignes, "interface", v + " ecartee : ");
            }
            refusees.push_back(Json{{"version", v}, {"raison", texte_ou_nul(ligne)}});
        }
    }
    return Json{
        {"servie", texte_ou_nul(f.interface_servie)},
        {"aLEssai", f.a_l_essai},
        {"telechargement", f.dossier_de_l_interface.has_value()},
        {"stockees", std::move(stockees)},
        {"confirmee", std::move(confirmee)},
        {"essai", std::move(essai)},
        {"refusees", std::move(refusees)},
        {"derniereLigne", texte_ou_nul(derniere_ligne_de(lignes, "interface"))},
    };
}

Json maj_en_json(const FaitsDeLaBoucle& f, std::span<const std::string> lignes)
{
    Json refusees = Json::array();
    // Where the update keeps its refusals: the roaming data folder.
    const maj::DossierDeDonnees dossier = [&f]() -> std::optional<std::filesystem::path> {
        // A folder that cannot be determined is passed on as an empty optional; the report does
        // not carry the cause.
        auto d = dossier_itinerant(f.identifiant);
        return d ? std::optional(*d) : std::nullopt;
    };
    // Here the reason is stored with the refusal itself, so unlike the interface part this list
    // does not depend on how far back the journal was read.
    for (const auto& r : maj::lire_les_refus(dossier)) {
        refusees.push_back(Json{{"version", r.version}, {"raison", r.raison}});
    }
    return Json{
        {"etape", f.etape ? Json(maj::etape_en_json(f.etape)) : Json(nullptr)},
        {"derniereLigne", texte_ou_nul(derniere_ligne_de(lignes, "maj"))},
        {"refusees", std::move(refusees)},
    };
}

// On the pool: files, the store and the system.
Json rapport_en_json(const FaitsDeLaBoucle& f, plateforme::Coffre& coffre, plateforme::Assistance* assistance)
{
    // Read once and shared by the interface and update parts. With no journal the list is empty,
    // so the last lines and the refusal reasons come out null while the rest of the report is
    // still built.
    const auto lignes =
        f.journal ? dernieres_lignes_du_journal(*f.journal, lignes_lues_pour_le_rapport) : std::vector<std::string>{};
    // The report takes only the token's place and the error met while looking for it, not the
    // token itself.
    const auto ou = bureau::ou_est_le_jeton(coffre, f.identifiant);
    Json jeton = Json{{"nom", assistance != nullptr ? Json(assistance->nom_du_coffre()) : Json(nullptr)},
                      {"lieu", mot_du_lieu(ou.lieu)},
                      {"erreur", texte_ou_nul(ou.erreur)}};
    // "enregistres" has three outcomes: null when there is no assistance to ask, the answer itself
    // with a null detail, or false with the error text in "detail" when the check failed.
    Json liens = Json{{"schema", f.schema}, {"enregistres", nullptr}, {"detail", nullptr}};
    if (assistance != nullptr) {
        const auto enregistres = assistance->liens_vers_ce_programme(f.schema);
        liens["enregistres"] = enregistres ? Json(*enregistres) : Json(false);
        liens["detail"] = enregistres ? Json(nullptr) : Json(enregistres.error());
    }
    return Json{
        {"programme", Json{{"version", f.version},
                           {"identifiant", f.identifiant},
                           {"systeme", assistance != nullptr ? Json(assistance->systeme()) : Json(nullptr)}}},
        {"interface", interface_en_json(f, lignes)},
        {"maj", maj_en_json(f, lignes)},
        {"jeton", std::move(jeton)},
        {"plateau", Json{{"hote", f.hote_du_plateau}}},
        {"liens", std::move(liens)},
        {"affichage", Json{{"serveur", texte_ou_nul(f.affichage)}, {"moteur", f.moteur}}},
        {"journal", Json{{"fichier", f.journal ? Json(f.journal->string()) : Json(nullptr)},
                         {"erreur", texte_ou_nul(f.erreur_du_journal)}}},
    };
}

Issue support_diagnostic(Contexte& c, const Appel&, const Arguments&)
{
    return rapport_de_diagnostic(c);
}

// Shared by the copy and save commands, so both apply the same limit before any coroutine starts.
// A missing or unsuitable argument comes back as the error from args.
Resultat<std::string> lire_le_texte(const Arguments& args)
{
    auto texte = args.texte("texte");
    if (!texte) {
        return texte;
    }
    // The limit counts bytes, not characters: an accented letter in UTF-8 takes two. A text of
    // exactly the maximum size is accepted.
    if (texte->size() > taille_maximale_du_texte_du_rapport) {
        return Echec(fmt::format("rapport trop long : {} octets au plus", taille_maximale_du_texte_du_rapport));
    }
    return texte;
}

// Uses its own line count, separate from the one the diagnostic uses to search for reasons.
std::vector<std::string> lignes_a_remettre(const Contexte& c)
{
    return c.journal ? dernieres_lignes_du_journal(c.journal->fichier(), lignes_du_journal_au_rapport)
                     : std::vector<std::string>{};
}

// Runs `travail` on the event loop and waits for the answer it hands to its
// argument. (Named locals throughout: GCC 12 mishandles temporaries that are
// not trivially destructible inside a co_await expression.)
template <class Travail> pont::ReponseDifferee sur_la_boucle_puis(Contexte& c, Travail travail)
{
    // Capturing travail by reference is valid because it lives in the coroutine's frame, which
    // remains while the co_await below is suspended.
    auto lancer = [&c, &travail](std::function<void(Resultat<Json>)> fin) {
        // The work is moved into the closure because the loop may run it after lancer has
        // returned. It can therefore be launched only once, and it must call fin, since that call
        // is what resumes the coroutine.
        c.coquille.sur_la_boucle([t = std::move(travail), fin = std::move(fin)]() mutable { t(fin); });
    };
    auto reponse = co_await pont::attendre_le_rappel(std::move(lancer));
    co_return reponse;
}

// The journal's lines written so far, then read: on the pool.
asio::awaitable<std::string> texte_complet(Contexte& c, std::string texte)
{
    // The lambda runs on another thread but borrows texte, a coroutine parameter kept in the frame
    // until the co_await ends.
    auto lire = [&c, &texte] {
        if (c.journal) {
            // Without this flush, lines still queued, often the ones about the problem being
            // reported, would be absent from the file read next.
            c.journal->vider();
        }
        return texte_a_remettre(texte, lignes_a_remettre(c));
    };
    auto complet = co_await c.runtime.sur_le_pool(std::move(lire));
    co_return complet;
}

pont::ReponseDifferee copier_le_rapport(Contexte& c, std::string texte)
{
    // The text is built on the pool first, then held by a shared pointer so that the closure sent
    // to the event loop owns its share of it.
    auto complet = std::make_shared<std::string>(co_await texte_complet(c, std::move(texte)));
    // The clipboard belongs to the event loop.
    auto copier = [&c, complet](const std::function<void(Resultat<Json>)>& fin) {
        // The pointer is not tested here: support_copy_report refuses a null assistance before
        // starting this coroutine.
        fin(pont::vide(c.assistance->copier(*complet)));
    };
    auto reponse = co_await sur_la_boucle_puis(c, std::move(copier));
    co_return reponse;
}

// True once written, false when the user gave up choosing a file.
pont::ReponseDifferee enregistrer_le_rapport(Contexte& c, std::string texte)
{
    // Shared between the dialog's callback, which fills it in, and this coroutine, which reads it
    // after resuming. The path travels this way because the answer itself can only carry JSON or
    // an error.
    auto chemin = std::make_shared<std::optional<std::filesystem::path>>();
    auto choisir = [&c, chemin](const std::function<void(Resultat<Json>)>& fin) {
        c.assistance->choisir_ou_enregistrer("rapport-quillmoor.txt",
                                             [chemin, fin](std::optional<std::filesystem::path> p) {
                                                 *chemin = std::move(p);
                                                 // The null value only signals that the dialog has
                                                 // finished; whether a file was chosen is read from
                                                 // chemin.
                                                 fin(Json(nullptr));
                                             });
    };
    auto choisi = co_await sur_la_boucle_puis(c, std::move(choisir));
    if (!choisi) {
        co_return choisi;
    }
    // Giving up is a normal answer, not an error, and it returns before the journal is flushed or
    // read.
    if (!*chemin) {
        co_return Json(false);
    }
    // Gathered after the choice, so lines logged while the dialog was open are included in the
    // saved report.
    auto complet = co_await texte_complet(c, std::move(texte));
    // Whole or not at all, as every file the shell writes: a full disk
    // leaves the file the user chose as it was.
    auto ecrire = [&complet, chemin]() -> Resultat<Json> {
        if (auto ecrit = remplacer_atomiquement(**chemin, complet); !ecrit) {
            return Echec(fmt::format("rapport non ecrit : {} : {}", (*chemin)->string(), ecrit.error()));
        }
        return Json(true);
    };
    auto ecrit = co_await c.runtime.sur_le_pool(std::move(ecrire));
    co_return ecrit;
}

pont::ReponseDifferee ouvrir_le_dossier_du_journal(Contexte& c)
{
    // Used first on the pool, then on the event loop; sharing it lets each closure keep the path
    // alive by itself.
    const auto dossier = std::make_shared<std::filesystem::path>(c.journal->fichier().parent_path());
    // Lines still queued may be the ones that create the folder.
    auto preparer = [&c, dossier] {
        c.journal->vider();
        std::error_code ignoree; // the opening says what is missing
        std::filesystem::create_directories(*dossier, ignoree);
    };
    // Waiting here keeps the order: the folder has been created, or the attempt has failed, before
    // the loop is asked to open it.
    co_await c.runtime.sur_le_pool(std::move(preparer));
    auto ouvrir = [&c, dossier](const std::function<void(Resultat<Json>)>& fin) {
        fin(pont::vide(c.assistance->ouvrir_le_dossier(*dossier)));
    };
    auto reponse = co_await sur_la_boucle_puis(c, std::move(ouvrir));
    co_return reponse;
}

// The text is checked before the assistance, so an oversized report gets its own message even
// where there is no clipboard. Errors are answered at once; otherwise the text is moved into the
// coroutine, which then no longer depends on args.
Issue support_copy_report(Contexte& c, const Appel&, const Arguments& args)
{
    auto texte = lire_le_texte(args);
    if (!texte) {
        return Echec(texte.error());
    }
    if (c.assistance == nullptr) {
        return Echec("presse-papiers indisponible");
    }
    return copier_le_rapport(c, std::move(*texte));
}

Issue support_save_report(Contexte& c, const Appel&, const Arguments& args)
{
    auto texte = lire_le_texte(args);
    if (!texte) {
        return Echec(texte.error());
    }
    if (c.assistance == nullptr) {
        return Echec("enregistrement indisponible");
    }
    return enregistrer_le_rapport(c, std::move(*texte));
}

// Both tests are needed, because the coroutine dereferences the assistance and the journal without
// checking them again.
Issue support_open_journal_folder(Contexte& c, const Appel&, const Arguments&)
{
    if (c.assistance == nullptr || !c.journal) {
        return Echec("journal indisponible");
    }
    return ouvrir_le_dossier_du_journal(c);
}

// The size is part of the type: a fifth entry does not compile until the 4 is raised, whereas
// removing one without lowering it would leave an empty entry at the end.
constexpr std::array<CommandeDe<Contexte>, 4> commandes{{
    {"support:diagnostic", support_diagnostic},
    {"support:copy_report", support_copy_report},
    {"support:save_report", support_save_report},
    {"support:open_journal_folder", support_open_journal_folder},
}};

} // namespace

std::optional<std::string> derniere_ligne_de(std::span<const std::string> lignes, std::string_view module,
                                             std::string_view debut)
{
    // With an empty debut the mark is just "[maj] ", for instance, which matches any message of
    // that module.
    const std::string marque = fmt::format("[{}] {}", module, debut);
    // Searching from the end makes the first match the most recent line.
    const auto it = std::find_if(lignes.rbegin(), lignes.rend(), [&marque](const std::string& ligne) {
        // Date and process first: "<date> <pid> [module] …".
        const auto crochet = ligne.find(" [");
        // In "<date> 412 [maj] pret" the first " [" is the space before the module, and adding 1
        // lands on the bracket. Only that first one is examined, so a module name quoted later in
        // a message does not match. The npos test must come first, since npos + 1 wraps to 0.
        return crochet != std::string::npos && std::string_view(ligne).substr(crochet + 1).starts_with(marque);
    });
    return it == lignes.rend() ? std::nullopt : std::optional(*it);
}

// Works in two stages: the facts are taken on the calling thread, then the slow reads run on the
// pool. The store and the assistance are borrowed, not copied, so they must outlive that job.
Issue rapport_de_diagnostic(Contexte& c)
{
    auto faits = faits_de_la_boucle(c);
    return pont::reponse_du_pool(
        c.runtime,
        [faits = std::move(faits), &coffre = c.bureau.coffre, assistance = c.assistance]() -> Resultat<Json> {
            return rapport_en_json(faits, coffre, assistance);
        });
}

// The screen text "ok" with the lines "a" and "b" gives "ok", a blank line, the heading with "(2
// lignes)", then "a" and "b", each ended by a newline. With no lines the heading is still written
// and says 0.
std::string texte_a_remettre(std::string_view texte_de_l_ecran, std::span<const std::string> lignes_du_journal)
{
    std::string texte(texte_de_l_ecran);
    if (!texte.empty() && !texte.ends_with('\n')) {
        texte += '\n';
    }
    texte += fmt::format("\n--- journal.log ({} lignes) ---\n", lignes_du_journal.size());
    for (const auto& ligne : lignes_du_journal) {
        texte += ligne;
        texte += '\n';
    }
    return texte;
}

std::span<const CommandeDe<Contexte>> commandes_de_l_assistance()
{
    // The table has static storage, so the returned span stays valid after the call.
    return commandes;
}

} // namespace quillmoor::coquille
