// One WebView2 view: its settings, the bridge script and messages, the pages
// served under one origin with their policy as a real header, every navigation
// asked of the shell, permissions refused.
#include "plateforme/windows/vue_webview2.hpp"

#include "commun/diagnostic.hpp"
#include "plateforme/textes_des_fenetres.hpp"
#include "plateforme/windows/rappel_com.hpp"
#include "plateforme/windows/texte_windows.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <shlwapi.h>
#include <wrl/client.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace quillmoor::plateforme::systeme {

using Microsoft::WRL::ComPtr;

namespace {

// A string the engine allocated, freed with CoTaskMemFree.
struct TexteDuMoteur {
    LPWSTR texte = nullptr;
    TexteDuMoteur() = default;
    // A copy would free the same pointer a second time.
    TexteDuMoteur(const TexteDuMoteur&) = delete;
    TexteDuMoteur& operator=(const TexteDuMoteur&) = delete;
    ~TexteDuMoteur() { ::CoTaskMemFree(texte); }
    // Both a null pointer and invalid UTF-16 give an empty string, so a getter that failed reads
    // as an empty address.
    [[nodiscard]] std::string utf8() const { return texte == nullptr ? std::string() : en_utf8(texte).value_or(""); }
};

// HRESULT is signed: the cast makes E_FAIL print as 0x80004005 and not as a negative number.
std::string texte_du_hresult(HRESULT h)
{
    return fmt::format("0x{:08X}", static_cast<std::uint32_t>(h));
}

} // namespace

// The expression's value is a function from a text to a promise of the reply. Each call takes the
// next number and keeps its `resolve` under it: the first posts n = 1, and the reply that
// `recevoir_un_message` sends back with n = 1 resolves it and drops the entry. A reply with an
// unknown number, or a second one for the same call, is ignored. The promise is not rejected:
// without a reply it stays pending.
std::string expression_d_envoi_webview2()
{
    // The channel and its methods are taken now, before the page's scripts run.
    return "((vue) => {"
           " const attente = new Map(); let suivant = 0;"
           " const poster = vue.postMessage.bind(vue);"
           " vue.addEventListener('message', (e) => {"
           "  const r = e.data;"
           "  if (r === null || typeof r !== 'object' || typeof r.texte !== 'string') return;"
           "  const f = attente.get(r.n);"
           "  if (f === undefined) return;"
           "  attente.delete(r.n); f(r.texte);"
           " });"
           " return (texte) => new Promise((resolve) => {"
           "  suivant += 1; attente.set(suivant, resolve); poster({ n: suivant, texte });"
           " });"
           "})(window.chrome.webview)";
}

std::optional<std::string> chemin_sous_l_origine(std::string_view adresse)
{
    // The closing slash is dropped so that the bare origin, with nothing after it, matches too.
    const std::string_view origine = origine_des_pages.substr(0, origine_des_pages.size() - 1);
    if (!adresse.starts_with(origine)) {
        return std::nullopt;
    }
    std::string_view reste = adresse.substr(origine.size());
    // A matching prefix is not enough: the host must end here, so the next character has to open a
    // path, a query or a fragment.
    if (!reste.empty() && reste.front() != '/' && reste.front() != '?' && reste.front() != '#') {
        return std::nullopt; // "https://quillmoor.localhost.evil/", "…localhost:8080/"
    }
    // After the origin, "/a.html?x=1#y" gives "/a.html", and "?x=1" leaves nothing, which becomes
    // "/". Percent escapes are passed on undecoded.
    reste = reste.substr(0, reste.find_first_of("?#"));
    return reste.empty() ? std::string("/") : std::string(reste);
}

std::optional<std::string> entetes_de_la_reponse(const PageServie& page)
{
    // A line break inside a value would end its header and begin another, so one such value
    // refuses the whole set; `servir_une_requete` then answers 404.
    const auto sure = [](std::string_view v) { return v.find_first_of("\r\n") == std::string_view::npos; };
    if (!sure(page.type_mime) || (page.politique && !sure(*page.politique))) {
        return std::nullopt;
    }
    // Lines are separated by CRLF with none after the last, whether or not a policy follows.
    std::string entetes = fmt::format("Content-Type: {}\r\nX-Content-Type-Options: nosniff", page.type_mime);
    if (page.politique) {
        entetes += fmt::format("\r\nContent-Security-Policy: {}", *page.politique);
    }
    return entetes;
}

std::string script_des_pages_seules(std::string_view script)
{
    // WebView2 runs a document-creation script in every frame: a frame of
    // another origin (the payment page) must not get the bridge nor its token.
    // Nothing of the page has run yet, so its address is the engine's own.
    const std::string_view origine = origine_des_pages.substr(0, origine_des_pages.size() - 1);
    // The doubled braces are fmt's way to write single ones. The script goes in as an argument, so
    // its own braces are left alone. The first test also excludes frames of our own origin.
    return fmt::format("if (window === window.top && window.location.origin === '{}') {{\n{}\n}}", origine, script);
}

// The state shared by the view and its engine handlers. `VueWebView2` holds the lasting reference,
// the handlers weak ones. While both `vue` and `erreur` are empty, creation is still under way;
// then one of them is set, and `vue` comes with its `controleur`.
struct VueWebView2::Interne {
    ComPtr<ICoreWebView2Environment> environnement;
    HWND fenetre = nullptr;
    // The first page loaded, the one returned to when the rule refuses a loaded page, and the
    // address given out while there is no view yet.
    std::string accueil;
    CrochetsDeLaVue crochets;
    ComPtr<ICoreWebView2Controller> controleur;
    ComPtr<ICoreWebView2> vue;
    std::optional<std::string> erreur;
    // Scripts asked for before the view exists, in order; run once when it is ready.
    std::vector<std::string> scripts_en_attente;
    // The last visibility asked for, kept here because `montrer` may come before the controller.
    bool visible = true;
    bool premier_fait = false;

    void premier()
    {
        if (!premier_fait) {
            // Set before the hook is called, so that a hook leading back here does not run twice.
            premier_fait = true;
            if (crochets.premier_chargement) {
                crochets.premier_chargement();
            }
        }
    }

    // Put to the caller's rule when there is one. Without it, only addresses under our origin
    // pass, and no new window does.
    bool demander(const DemandeDeNavigation& demande) const
    {
        if (crochets.navigation) {
            return crochets.navigation(demande);
        }
        return !demande.nouvelle_fenetre && demande.url.starts_with(origine_des_pages);
    }

    HRESULT quand_le_controleur_est_pret(HRESULT resultat, ICoreWebView2Controller* fait);
    void regler();
    void brancher(const std::shared_ptr<Interne>& soi);
    void recevoir_un_message(ICoreWebView2WebMessageReceivedEventArgs* args);
    void servir_une_requete(ICoreWebView2WebResourceRequestedEventArgs* args);
};

// Answers S_OK even on failure: the outcome is kept in `erreur`, where `erreur()` and
// `executer_un_script` find it.
HRESULT VueWebView2::Interne::quand_le_controleur_est_pret(HRESULT resultat, ICoreWebView2Controller* fait)
{
    if (FAILED(resultat) || fait == nullptr) {
        erreur = fmt::format("vue web impossible : {}", texte_du_hresult(resultat));
        diagnostic("coquille", *erreur);
        // A failed view also counts as a first load, so that whoever waits for the hook is not
        // left waiting.
        premier();
        return S_OK;
    }
    controleur = fait;
    if (FAILED(controleur->get_CoreWebView2(&vue)) || !vue) {
        erreur = "vue web impossible : pas de CoreWebView2";
        diagnostic("coquille", *erreur);
        // Dropped so that no controller stays without its view: `ajuster`, `montrer` and
        // `donner_le_focus` then do nothing.
        controleur.Reset();
        premier();
        return S_OK;
    }
    return S_OK;
}

// Has to run before the first `Navigate`, because the engine applies changed settings from the
// next navigation on.
void VueWebView2::Interne::regler()
{
    ComPtr<ICoreWebView2Settings> reglages;
    if (SUCCEEDED(vue->get_Settings(&reglages)) && reglages) {
        reglages->put_IsScriptEnabled(TRUE);
        reglages->put_IsWebMessageEnabled(crochets.pont ? TRUE : FALSE);
        reglages->put_AreDevToolsEnabled(crochets.outils ? TRUE : FALSE);
        reglages->put_AreHostObjectsAllowed(FALSE);
        reglages->put_IsStatusBarEnabled(FALSE);
        // Ctrl+F, Ctrl+P, F5 and the like go to the page, not to the engine.
        ComPtr<ICoreWebView2Settings3> reglages3;
        // An older runtime may lack this interface; the query then fails and the engine keeps its
        // shortcuts.
        if (SUCCEEDED(reglages->QueryInterface(IID_ICoreWebView2Settings3, &reglages3))) {
            reglages3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        }
    }
    if (crochets.transparente) {
        ComPtr<ICoreWebView2Controller2> controleur2;
        if (SUCCEEDED(controleur->QueryInterface(IID_ICoreWebView2Controller2, &controleur2))) {
            // The first field is alpha: zero lets what lies behind the view show through.
            controleur2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
        }
    }
}

void VueWebView2::Interne::recevoir_un_message(ICoreWebView2WebMessageReceivedEventArgs* args)
{
    TexteDuMoteur source;
    TexteDuMoteur json;
    if (FAILED(args->get_Source(&source.texte)) || FAILED(args->get_WebMessageAsJson(&json.texte)) ||
        json.texte == nullptr) {
        return;
    }
    // Measured in UTF-16 units and before any conversion, so an oversized message is not parsed.
    if (std::wcslen(json.texte) > taille_maximale_d_une_enveloppe) {
        diagnostic("coquille", "message du pont ignore : trop long");
        return;
    }
    // With exceptions off, bad JSON gives a discarded value, which is not an object and fails the
    // next test. A number such as -1 or 1.5 fails it as well.
    const auto enveloppe = nlohmann::json::parse(json.utf8(), nullptr, false);
    if (!enveloppe.is_object() || !enveloppe.contains("n") || !enveloppe["n"].is_number_unsigned()) {
        // Without its number no reply could reach the call: nothing to answer.
        diagnostic("coquille", "message du pont ignore : enveloppe invalide");
        return;
    }
    const std::uint64_t numero = enveloppe["n"].get<std::uint64_t>();
    std::optional<std::string> texte;
    // A missing text, or one that is not a string, leaves `texte` empty: the call still has a
    // number, so the hook decides what to answer.
    if (const auto t = enveloppe.find("texte"); t != enveloppe.end() && t->is_string()) {
        texte = t->get<std::string>();
    }
    // The reply holds its own reference to the engine's view and nothing of `Interne`, so the hook
    // may keep it and answer after this method returns. It must be called on the view's thread, as
    // WebView2 requires.
    ComPtr<ICoreWebView2> destinataire = vue;
    RenvoiAuPont renvoi = [destinataire, numero](std::string reponse) {
        const nlohmann::json r{{"n", numero}, {"texte", std::move(reponse)}};
        // Invalid UTF-8 in the reply is replaced; by default `dump` would throw and the page's
        // promise would stay pending.
        const auto utf16 = en_utf16(r.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (utf16) {
            destinataire->PostWebMessageAsJson(utf16->c_str());
        }
    };
    if (!crochets.message) {
        // Answered even without a hook, so the page's promise is resolved.
        renvoi(std::string(plateforme::reponse_pont_indisponible));
        return;
    }
    crochets.message(source.utf8(), std::move(texte), std::move(renvoi));
}

void VueWebView2::Interne::servir_une_requete(ICoreWebView2WebResourceRequestedEventArgs* args)
{
    ComPtr<ICoreWebView2WebResourceRequest> requete;
    TexteDuMoteur uri;
    if (FAILED(args->get_Request(&requete)) || !requete || FAILED(requete->get_Uri(&uri.texte))) {
        return;
    }
    const auto chemin = chemin_sous_l_origine(uri.utf8());
    if (!chemin) {
        return; // not ours: the engine goes on with it
    }
    auto page = crochets.servir ? crochets.servir(*chemin) : std::nullopt;
    const auto entetes = page ? entetes_de_la_reponse(*page) : std::nullopt;
    ComPtr<ICoreWebView2WebResourceResponse> reponse;
    // Three cases end in 404: no hook, a page the hook does not know, and headers refused for a
    // line break.
    if (!page || !entetes) {
        environnement->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &reponse);
    } else {
        const std::string& corps = page->corps_reecrit ? *page->corps_reecrit : *page->corps;
        // The stream holds its own copy: the rewritten body dies with this call.
        ComPtr<IStream> flux;
        // SHCreateMemStream returns a stream that already carries one reference: `Attach` takes it
        // over, where an assignment would add a second and leak the stream.
        flux.Attach(::SHCreateMemStream(reinterpret_cast<const BYTE*>(corps.data()), static_cast<UINT>(corps.size())));
        const auto entetes16 = en_utf16(*entetes);
        if (!flux || !entetes16) {
            environnement->CreateWebResourceResponse(nullptr, 500, L"Internal Server Error", L"", &reponse);
        } else {
            environnement->CreateWebResourceResponse(flux.Get(), 200, L"OK", entetes16->c_str(), &reponse);
        }
    }
    if (reponse) {
        args->put_Response(reponse.Get());
    }
}

namespace {

// Takes over the one reference `rappel` creates, without adding another. Once the caller's pointer
// goes, the engine's own reference keeps the handler alive.
template <class I> ComPtr<I> posseder(I* brut)
{
    ComPtr<I> p;
    p.Attach(brut);
    return p;
}

// Subscribes to one event of the view with a handler that reaches the view's
// state only while it lives: the engine may hold the handler longer.
template <class Gestionnaire, const IID& identifiant, class Args>
void abonner(ICoreWebView2* vue,
             HRESULT (STDMETHODCALLTYPE ICoreWebView2::*ajouter)(Gestionnaire*, EventRegistrationToken*),
             const std::weak_ptr<VueWebView2::Interne>& faible, std::function<void(VueWebView2::Interne&, Args*)> faire)
{
    auto gestionnaire = posseder(rappel<Gestionnaire, identifiant, ICoreWebView2*, Args*>(
        [faible, faire = std::move(faire)](ICoreWebView2*, Args* args) {
            // The lock holds the state for the whole call, even if `faire` leads to the view being
            // destroyed. After the view is gone the event is simply accepted.
            if (auto i = faible.lock(); i && args != nullptr) {
                faire(*i, args);
            }
            return S_OK;
        }));
    // The token is not kept, as the subscription lasts as long as the engine's view.
    EventRegistrationToken jeton{};
    (vue->*ajouter)(gestionnaire.Get(), &jeton);
}

// Takes any event arguments that have this getter, here those of a navigation and of a new window.
// If the getter fails, the answer is no gesture.
BOOL geste_de(auto* args)
{
    BOOL geste = FALSE;
    args->get_IsUserInitiated(&geste);
    return geste;
}

} // namespace

// Called once `vue` is set and before the first `Navigate`, or the first page's events would be
// missed. The handlers get a weak pointer because a strong one would close a ring, from `Interne`
// to the engine's view to the handler and back, and nothing in it would be freed.
void VueWebView2::Interne::brancher(const std::shared_ptr<Interne>& soi)
{
    const std::weak_ptr<Interne> faible = soi;
    abonner<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler,
            ICoreWebView2WebMessageReceivedEventArgs>(
        vue.Get(), &ICoreWebView2::add_WebMessageReceived, faible,
        [](Interne& i, ICoreWebView2WebMessageReceivedEventArgs* args) { i.recevoir_un_message(args); });

    // The engine raises WebResourceRequested only for addresses matching a filter; the star covers
    // whatever follows our origin.
    vue->AddWebResourceRequestedFilter(en_utf16(fmt::format("{}*", origine_des_pages)).value().c_str(),
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    abonner<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler,
            ICoreWebView2WebResourceRequestedEventArgs>(
        vue.Get(), &ICoreWebView2::add_WebResourceRequested, faible,
        [](Interne& i, ICoreWebView2WebResourceRequestedEventArgs* args) { i.servir_une_requete(args); });

    // Asked before it starts, in the view's frame or another: as WebKit does, the
    // rule is not told which, and the view's own frame is held to it once it loads.
    const auto naviguer = [](Interne& i, ICoreWebView2NavigationStartingEventArgs* args) {
        TexteDuMoteur uri;
        args->get_Uri(&uri.texte);
        const std::string url = uri.utf8();
        if (!i.demander(DemandeDeNavigation{.url = url, .geste = geste_de(args) != FALSE})) {
            args->put_Cancel(TRUE);
        }
    };
    abonner<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
            ICoreWebView2NavigationStartingEventArgs>(vue.Get(), &ICoreWebView2::add_NavigationStarting, faible,
                                                      naviguer);
    abonner<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
            ICoreWebView2NavigationStartingEventArgs>(vue.Get(), &ICoreWebView2::add_FrameNavigationStarting, faible,
                                                      naviguer);

    // Raised when a page's content begins to load, not when it is complete. The address is read
    // from the view itself, so this is the main frame's check. `accueil` must pass the rule, since
    // a refusal here navigates to it again.
    abonner<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler,
            ICoreWebView2ContentLoadingEventArgs>(
        vue.Get(), &ICoreWebView2::add_ContentLoading, faible, [](Interne& i, ICoreWebView2ContentLoadingEventArgs*) {
            i.premier();
            TexteDuMoteur source;
            i.vue->get_Source(&source.texte);
            const std::string url = source.utf8();
            if (!i.demander(DemandeDeNavigation{.url = url, .cadre_principal = true})) {
                if (const auto retour = en_utf16(i.accueil); retour) {
                    i.vue->Navigate(retour->c_str());
                }
            }
        });

    // The engine never opens a window of its own: the rule hears of it (and may
    // send a link to the browser), the request is then handled as refused.
    abonner<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
            ICoreWebView2NewWindowRequestedEventArgs>(
        vue.Get(), &ICoreWebView2::add_NewWindowRequested, faible,
        [](Interne& i, ICoreWebView2NewWindowRequestedEventArgs* args) {
            TexteDuMoteur uri;
            args->get_Uri(&uri.texte);
            const std::string url = uri.utf8();
            // Set whatever the rule says, which is why its answer below is discarded.
            args->put_Handled(TRUE);
            (void)i.demander(
                DemandeDeNavigation{.url = url, .nouvelle_fenetre = true, .geste = geste_de(args) != FALSE});
        });

    // Clipboard, camera, location, notifications…: the pages ask for none.
    abonner<ICoreWebView2PermissionRequestedEventHandler, IID_ICoreWebView2PermissionRequestedEventHandler,
            ICoreWebView2PermissionRequestedEventArgs>(vue.Get(), &ICoreWebView2::add_PermissionRequested, faible,
                                                       [](Interne&, ICoreWebView2PermissionRequestedEventArgs* args) {
                                                           // An explicit refusal also spares the user the
                                                           // engine's own prompt.
                                                           args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                                                       });
}

// Returns at once, while the engine makes the controller and reports later through the thread's
// message loop. Until then `prete` is false, scripts wait in the queue and visibility is only
// remembered.
std::unique_ptr<VueWebView2> VueWebView2::creer(ICoreWebView2Environment* environnement, HWND fenetre,
                                                std::string accueil, CrochetsDeLaVue crochets)
{
    auto interne = std::make_shared<Interne>();
    interne->environnement = environnement;
    interne->fenetre = fenetre;
    interne->accueil = std::move(accueil);
    interne->crochets = std::move(crochets);
    const std::weak_ptr<Interne> faible = interne;
    auto fait = posseder(
        rappel<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
               IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
            [faible](HRESULT resultat, ICoreWebView2Controller* c) {
                // The view may be destroyed before the engine answers. Nobody owns the new
                // controller then, so it is closed here.
                auto i = faible.lock();
                if (!i) {
                    if (c != nullptr) {
                        c->Close(); // its window went first
                    }
                    return S_OK;
                }
                i->quand_le_controleur_est_pret(resultat, c);
                if (!i->vue) {
                    return S_OK;
                }
                // Settings and handlers come before `Navigate`, so that the first page is already
                // served, asked about and limited like the others.
                i->regler();
                i->brancher(i);
                if (!i->crochets.script_du_document.empty()) {
                    if (const auto script = en_utf16(script_des_pages_seules(i->crochets.script_du_document)); script) {
                        i->vue->AddScriptToExecuteOnDocumentCreated(script->c_str(), nullptr);
                    }
                }
                // Size and visibility are applied now, because `ajuster` and `montrer` had no
                // controller to act on until this point.
                RECT zone{};
                ::GetClientRect(i->fenetre, &zone);
                i->controleur->put_Bounds(zone);
                i->controleur->put_IsVisible(i->visible ? TRUE : FALSE);
                if (const auto accueil16 = en_utf16(i->accueil); accueil16) {
                    i->vue->Navigate(accueil16->c_str());
                }
                // The exchange empties the queue before the scripts run. One that cannot be
                // converted is skipped silently: `executer_un_script` has already returned success
                // for it.
                for (const auto& script : std::exchange(i->scripts_en_attente, {})) {
                    if (const auto s16 = en_utf16(script); s16) {
                        i->vue->ExecuteScript(s16->c_str(), nullptr);
                    }
                }
                return S_OK;
            }));
    const HRESULT h = environnement->CreateCoreWebView2Controller(fenetre, fait.Get());
    // Covers a creation refused on the spot; an outcome the handler has already recorded is left
    // as it is.
    if (FAILED(h) && !interne->controleur && !interne->erreur) {
        interne->erreur = fmt::format("vue web impossible : {}", texte_du_hresult(h));
        diagnostic("coquille", *interne->erreur);
    }
    return std::unique_ptr<VueWebView2>(new VueWebView2(std::move(interne)));
}

// False both during creation and after a failure; `erreur` tells the two apart.
bool VueWebView2::prete() const
{
    return interne_->vue != nullptr;
}

std::optional<std::string> VueWebView2::erreur() const
{
    return interne_->erreur;
}

// Success means that the script was queued or handed to the engine, not that it ran without error:
// no completion handler is given, so its result is not seen.
Resultat<void> VueWebView2::executer_un_script(std::string_view script)
{
    if (interne_->erreur) {
        return Echec(*interne_->erreur);
    }
    if (!interne_->vue) {
        interne_->scripts_en_attente.emplace_back(script);
        return {};
    }
    const auto s16 = en_utf16(script);
    if (!s16) {
        return Echec(s16.error());
    }
    if (const HRESULT h = interne_->vue->ExecuteScript(s16->c_str(), nullptr); FAILED(h)) {
        return Echec(fmt::format("script impossible : {}", texte_du_hresult(h)));
    }
    return {};
}

std::string VueWebView2::adresse() const
{
    if (!interne_->vue) {
        return interne_->accueil;
    }
    TexteDuMoteur source;
    interne_->vue->get_Source(&source.texte);
    return source.utf8();
}

// To be called when the window changes size, as the view does not follow it by itself. A call made
// too early loses nothing, since the completion handler reads the size again.
void VueWebView2::ajuster()
{
    if (interne_->controleur) {
        RECT zone{};
        ::GetClientRect(interne_->fenetre, &zone);
        interne_->controleur->put_Bounds(zone);
    }
}

void VueWebView2::montrer(bool visible)
{
    interne_->visible = visible;
    if (interne_->controleur) {
        interne_->controleur->put_IsVisible(visible ? TRUE : FALSE);
    }
}

void VueWebView2::donner_le_focus()
{
    // Unlike visibility, a focus asked for before the controller exists is not remembered.
    if (interne_->controleur) {
        interne_->controleur->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
}

VueWebView2::VueWebView2(std::shared_ptr<Interne> interne) : interne_(std::move(interne)) {}

// Closes the engine's view explicitly, since other references, such as a pending reply's, may
// outlive this object. It should go before its window, as `fermer_les_fenetres` does. With no
// controller yet, the completion handler closes it on arrival.
VueWebView2::~VueWebView2()
{
    if (interne_->controleur) {
        interne_->controleur->Close();
    }
}

} // namespace quillmoor::plateforme::systeme
