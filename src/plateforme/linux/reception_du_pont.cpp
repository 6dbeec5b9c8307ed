// The bridge's side in the web view: messages a page posts on its channel go
// up to the shell as they came, with what the view knows of their window, and
// the shell's reply text resolves the page's promise.
#include "plateforme/linux/application_gtk_interne.hpp"

#include "plateforme/textes_des_fenetres.hpp"

#include <fmt/format.h>

namespace quillmoor::plateforme::systeme::gtk {

std::string ApplicationGtk::expression_d_envoi() const
{
    return fmt::format("((canal) => (texte) => canal.postMessage(texte))(window.webkit.messageHandlers['{}'])",
                       canal_du_pont);
}

void ApplicationGtk::ecouter_le_pont(WebKitUserContentManager* gestionnaire, const std::string& label)
{
    webkit_user_content_manager_register_script_message_handler_with_reply(gestionnaire,
                                                                           std::string(canal_du_pont).c_str(), nullptr);
    auto& destinataire =
        destinataires_.emplace_back(std::make_unique<DestinataireDuPont>(DestinataireDuPont{this, label}));
    const std::string signal = fmt::format("script-message-with-reply-received::{}", canal_du_pont);
    g_signal_connect(gestionnaire, signal.c_str(), G_CALLBACK(sur_un_message), destinataire.get());
}

gboolean ApplicationGtk::sur_un_message(WebKitUserContentManager*, JSCValue* valeur, WebKitScriptMessageReply* reponse,
                                        gpointer donnees)
{
    auto* d = static_cast<DestinataireDuPont*>(donnees);
    d->application->traiter_un_message(d->label, valeur, reponse);
    return TRUE;
}

void ApplicationGtk::traiter_un_message(const std::string& label, JSCValue* valeur, WebKitScriptMessageReply* reponse)
{
    // WebKit resolves the page's promise with the bridge's reply text.
    struct Retour {
        ObjetPtr<JSCContext> contexte;
        Possede<WebKitScriptMessageReply, webkit_script_message_reply_unref> reponse; // let go first
    };
    auto retour = std::make_shared<Retour>(Retour{
        referencer(jsc_value_get_context(valeur)),
        Possede<WebKitScriptMessageReply, webkit_script_message_reply_unref>(webkit_script_message_reply_ref(reponse)),
    });
    auto envoyer = [retour](const std::string& texte) {
        ObjetPtr<JSCValue> v(jsc_value_new_string(retour->contexte.get(), texte.c_str()));
        webkit_script_message_reply_return_value(retour->reponse.get(), v.get());
    };
    MessageDeLaPage message{.label = label};
    const Fenetre* f = trouver(label);
    if (f != nullptr && f->vue != nullptr) {
        const char* uri = webkit_web_view_get_uri(f->vue);
        message.adresse = uri != nullptr ? uri : "";
        message.jeton = f->jeton;
    }
    if (jsc_value_is_string(valeur)) {
        TextePtr brut(jsc_value_to_string(valeur));
        message.texte = brut.get();
    }
    if (!crochets_.message) {
        envoyer(std::string(plateforme::reponse_pont_indisponible));
        return;
    }
    crochets_.message(message, std::move(envoyer));
}

} // namespace quillmoor::plateforme::systeme::gtk
