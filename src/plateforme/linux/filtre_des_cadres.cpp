// A window's own frame never starts loading a page from the network. WebKit
// does not say which frame a navigation is for, so the payment origin, let
// into frames, could otherwise take the whole window by script: its server
// would see the request before the commit check sent the view back. A content
// rule, applied by the web process itself before any request leaves, stops
// every http(s) document of a top frame; frames inside the page are untouched.
#include "commun/chronologie.hpp"
#include "plateforme/linux/application_gtk_interne.hpp"

#include <memory>
#include <string_view>

namespace quillmoor::plateforme::systeme::gtk {
namespace {

constexpr std::string_view regles_des_cadres_principaux =
    R"([{"trigger":{"url-filter":"^https?:","resource-type":["document"],"load-context":["top-frame"]},)"
    R"("action":{"type":"block"}}])";

constexpr const char* nom_du_filtre = "cadres-principaux";

} // namespace

void ApplicationGtk::compiler_le_filtre()
{
    // WebKit keeps compiled rules in a folder of its own; each launch compiles
    // them again, so a program of another version never reads older ones.
    const TextePtr dossier(g_build_filename(g_get_user_cache_dir(), "quillmoor", "regles", nullptr));
    magasin_du_filtre_.reset(webkit_user_content_filter_store_new(dossier.get()));
    const OctetsPtr regles(
        g_bytes_new_static(regles_des_cadres_principaux.data(), regles_des_cadres_principaux.size()));
    annulation_du_filtre_.reset(g_cancellable_new());
    auto attente = std::make_unique<AttenteDuFiltre>(AttenteDuFiltre{.application = this});
    attente_du_filtre_ = attente.get();
    webkit_user_content_filter_store_save(magasin_du_filtre_.get(), nom_du_filtre, regles.get(),
                                          annulation_du_filtre_.get(), &ApplicationGtk::sur_le_filtre,
                                          attente.release());
}

void ApplicationGtk::sur_le_filtre(GObject* magasin, GAsyncResult* resultat, gpointer donnees)
{
    const std::unique_ptr<AttenteDuFiltre> attente(static_cast<AttenteDuFiltre*>(donnees));
    GError* brute = nullptr;
    Possede<WebKitUserContentFilter, webkit_user_content_filter_unref> filtre(
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(magasin), resultat, &brute));
    const ErreurPtr erreur(brute);
    ApplicationGtk* a = attente->application;
    if (a == nullptr) {
        return; // the application went first
    }
    a->attente_du_filtre_ = nullptr;
    a->filtre_ = std::move(filtre);
    a->filtre_attendu_ = false;
    marquer(a->filtre_ ? "filtre des cadres pret" : "filtre des cadres impossible");
    // Without the rule, frames keep to the application's pages (`naviguer`).
    auto en_attente = std::move(a->chargements_en_attente_);
    for (auto& [vue, adresse] : en_attente) {
        a->filtrer_puis_charger(vue, adresse);
    }
}

void ApplicationGtk::filtrer_puis_charger(WebKitWebView* vue, const std::string& adresse)
{
    if (filtre_attendu_) {
        chargements_en_attente_.emplace_back(vue, adresse);
        return;
    }
    if (filtre_) {
        webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(vue), filtre_.get());
    }
    webkit_web_view_load_uri(vue, adresse.c_str());
}

} // namespace quillmoor::plateforme::systeme::gtk
