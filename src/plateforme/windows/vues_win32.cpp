// The windows' views: the engine's environment asked for once, a view per
// window (the bridge in the main one only), scripts and events sent into pages.
#include "commun/diagnostic.hpp"
#include "plateforme/textes_des_fenetres.hpp"
#include "plateforme/windows/application_win32_interne.hpp"
#include "plateforme/windows/rappel_com.hpp"
#include "plateforme/windows/texte_windows.hpp"

#include <fmt/format.h>

namespace quillmoor::plateforme::systeme {
namespace win32 {

// Asks for the engine environment at most once. The answer comes through the callback: success
// stores the environment and hands views to the windows already in the map, failure fills
// erreur_du_moteur_, which executer_un_script then returns for windows without a view.
void ApplicationWin32::demander_l_environnement()
{
    if (environnement_demande_) {
        return;
    }
    // Set before the factory runs, so a call made again from inside a synchronous answer returns
    // at once. It stays set after a failure too.
    environnement_demande_ = true;
    if (!fabrique_) {
        erreur_du_moteur_ = "moteur web absent";
        return;
    }
    fabrique_([this](Resultat<ICoreWebView2Environment*> environnement) {
        if (!environnement) {
            erreur_du_moteur_ = environnement.error();
            diagnostic("coquille", environnement.error());
            return;
        }
        // Must be stored before donner_leurs_vues, because donner_sa_vue returns without doing
        // anything while the environment is null.
        environnement_ = *environnement;
        donner_leurs_vues();
    });
}

void ApplicationWin32::donner_leurs_vues()
{
    std::vector<std::string> labels;
    for (const auto& [label, f] : fenetres_) {
        labels.push_back(label);
    }
    // Made one by one by label: a synchronous engine may call back into the map.
    for (const auto& label : labels) {
        // Each label is looked up again, since a window may have gone during an earlier turn.
        // Windows still marked apres_la_principale are passed over until the main view's first
        // load clears the mark.
        if (Fenetre* f = trouver_pour_changer(label); f != nullptr && !f->vue && !f->apres_la_principale) {
            donner_sa_vue(*f);
        }
    }
}

void ApplicationWin32::donner_sa_vue(Fenetre& f)
{
    if (!environnement_ || f.vue) {
        return; // once the environment is there
    }
    const bool principale = f.label == reglages_.fenetre_principale.label;
    CrochetsDeLaVue c;
    c.pont = principale;
    c.outils = reglages_.automatisation;
    c.transparente = f.transparente;
    if (principale && crochets_.script_du_pont) {
        c.script_du_document = crochets_.script_du_pont(f.jeton);
    }
    // The callbacks below keep this copy and not `f`: they run later, when the window may have
    // moved in the map or left it.
    const std::string label = f.label;
    c.message = [this, label](std::string adresse, std::optional<std::string> texte, RenvoiAuPont renvoi) {
        // Looked up when the message arrives, so the message carries the token the window has at
        // that moment, or an empty one if the window is gone.
        const Fenetre* fenetre = trouver(label);
        MessageDeLaPage m{.label = label, .adresse = std::move(adresse), .texte = std::move(texte)};
        m.jeton = fenetre != nullptr ? fenetre->jeton : std::string();
        // Replies reach the page from the loop only, whoever answers.
        RenvoiAuPont sur_la_boucle_seulement = [this, renvoi = std::move(renvoi)](std::string reponse) {
            if (sur_le_fil_de_la_boucle()) {
                renvoi(std::move(reponse));
            } else {
                // `renvoi` is captured by copy, so it outlives this call while the reply waits for
                // the loop; `mutable` is what lets the queued reply text be moved out.
                sur_la_boucle([renvoi, reponse = std::move(reponse)]() mutable { renvoi(std::move(reponse)); });
            }
        };
        // Without a handler the page still gets a reply, otherwise its pending call would stay
        // unresolved.
        if (!crochets_.message) {
            sur_la_boucle_seulement(std::string(plateforme::reponse_pont_indisponible));
            return;
        }
        crochets_.message(m, std::move(sur_la_boucle_seulement));
    };
    c.servir = [this](std::string_view chemin) { return crochets_.servir ? crochets_.servir(chemin) : std::nullopt; };
    c.navigation = [this, label](const DemandeDeNavigation& d) {
        if (crochets_.navigation) {
            return crochets_.navigation(label, d);
        }
        // The default rule refuses new windows and any address outside the pages' origin. The
        // origin ends with a slash, so a longer host name that merely begins the same way does not
        // match.
        return !d.nouvelle_fenetre && d.url.starts_with(origine_des_pages);
    };
    if (principale) {
        c.premier_chargement = [this] {
            // Other views start their engine processes only now, off the main page's way.
            principale_partie_ = true;
            // Every mark is cleared first, because donner_leurs_vues skips marked windows. This
            // also runs when the main view fails, so the other windows are not left waiting for
            // it.
            for (auto& [l, autre] : fenetres_) {
                autre.apres_la_principale = false;
            }
            donner_leurs_vues();
        };
    }
    f.vue = VueWebView2::creer(environnement_.Get(), f.hwnd, f.accueil, std::move(c));
    // `f` may have moved if the engine answered at once: found again by label.
    if (Fenetre* encore = trouver_pour_changer(label); encore != nullptr && encore->vue) {
        // The queue is emptied before its scripts run, in the order they came, so none is sent
        // twice. Their results are dropped: the callers already got success when the scripts were
        // queued.
        for (const auto& script : std::exchange(encore->scripts_en_attente, {})) {
            (void)encore->vue->executer_un_script(script);
        }
    }
}

Resultat<void> ApplicationWin32::executer_un_script(std::string_view label, std::string_view script)
{
    Fenetre* f = trouver_pour_changer(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_sans_page(label));
    }
    if (f->vue) {
        return f->vue->executer_un_script(script);
    }
    if (erreur_du_moteur_) {
        return Echec(*erreur_du_moteur_);
    }
    // Success here means queued, not run; donner_sa_vue sends the script once the window has its
    // view.
    f->scripts_en_attente.emplace_back(script);
    return {};
}

Resultat<std::string> ApplicationWin32::adresse_actuelle(std::string_view label) const
{
    const Fenetre* f = trouver(label);
    if (f == nullptr || f->accueil.empty()) {
        return Echec(plateforme::fenetre_sans_page(label));
    }
    // Before the view exists, the answer is the address it will open.
    return f->vue ? f->vue->adresse() : f->accueil;
}

Resultat<void> ApplicationWin32::livrer_l_evenement(std::string_view label, std::string_view evenement,
                                                    std::string_view charge_json)
{
    if (!crochets_.script_d_evenement) {
        return Echec(std::string(plateforme::evenements_indisponibles));
    }
    // The event script is built before the label is checked; an unknown window is reported by
    // executer_un_script.
    return executer_un_script(label, crochets_.script_d_evenement(evenement, charge_json));
}

std::string ApplicationWin32::version_du_moteur() const
{
    if (!environnement_) {
        return {};
    }
    LPWSTR version = nullptr;
    if (FAILED(environnement_->get_BrowserVersionString(&version)) || version == nullptr) {
        return {};
    }
    // The engine allocates the string and the caller frees it, so it is converted before
    // CoTaskMemFree.
    auto texte = en_utf8(version);
    ::CoTaskMemFree(version);
    return texte.value_or("");
}

} // namespace win32

FabriqueDEnvironnement environnement_du_moteur(std::shared_ptr<MoteurWebView2> moteur,
                                               std::filesystem::path dossier_des_donnees)
{
    return [moteur = std::move(moteur),
            dossier = std::move(dossier_des_donnees)](std::function<void(Resultat<ICoreWebView2Environment*>)> fait) {
        // Shared because two paths may report through it: the completion handler, and the
        // immediate failure below.
        auto partage = std::make_shared<std::function<void(Resultat<ICoreWebView2Environment*>)>>(std::move(fait));
        Microsoft::WRL::ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> gestionnaire;
        gestionnaire.Attach(
            rappel<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                   IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
                [partage](HRESULT resultat, ICoreWebView2Environment* environnement) -> HRESULT {
                    // The cast keeps the code readable in hexadecimal: E_FAIL is negative as an
                    // HRESULT, and prints as 0x80004005 only once unsigned.
                    if (FAILED(resultat) || environnement == nullptr) {
                        (*partage)(Echec(
                            fmt::format("moteur web indisponible : 0x{:08X}", static_cast<std::uint32_t>(resultat))));
                    } else {
                        (*partage)(environnement);
                    }
                    return S_OK;
                }));
        const HRESULT h = moteur->creer_l_environnement(nullptr, dossier.c_str(), nullptr, gestionnaire.Get());
        if (FAILED(h)) {
            (*partage)(Echec(fmt::format("moteur web indisponible : 0x{:08X}", static_cast<std::uint32_t>(h))));
        }
    };
}

} // namespace quillmoor::plateforme::systeme
