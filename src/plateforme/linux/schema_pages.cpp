/*
 * Answers WebKit's requests for quillmoor: addresses with pages held in memory. Registration moves
 * the page callback into a heap object that the web context owns and passes back as user data with
 * each request. The handler asks that callback for the path, then finishes the request before
 * returning: with a not-found error, or with a stream over the body plus its headers.
 */
#include "plateforme/linux/schema_pages.hpp"

#include "plateforme/linux/glib_ptr.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <utility>

namespace quillmoor::plateforme::systeme {
namespace {

struct Service {
    std::function<std::optional<PageServie>(std::string_view chemin)> servir;
};

void repondre(WebKitURISchemeRequest* requete, gpointer donnees)
{
    const auto* service = static_cast<const Service*>(donnees);
    const char* chemin = webkit_uri_scheme_request_get_path(requete);
    // A null path is asked for as "/"; an unset callback counts as no page, so it ends in the
    // not-found error instead of throwing.
    auto page = service->servir ? service->servir(chemin != nullptr ? chemin : "/") : std::nullopt;
    if (!page) {
        ErreurPtr erreur(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "page introuvable"));
        webkit_uri_scheme_request_finish_error(requete, erreur.get());
        return;
    }
    OctetsPtr octets;
    if (page->corps_reecrit) {
        // The rewritten body moves to the heap because the stream can be read after this function
        // returns. Its address and size are taken first, since release() empties the pointer and
        // argument order is unspecified; the free function deletes the string with the last
        // reference.
        auto texte = std::make_unique<std::string>(std::move(*page->corps_reecrit));
        const auto* debut = texte->data();
        const auto taille = texte->size();
        octets.reset(g_bytes_new_with_free_func(
            debut, taille, [](gpointer t) { std::unique_ptr<std::string>(static_cast<std::string*>(t)); },
            texte.release()));
    } else {
        // The source lives as long as the process: no copy.
        octets.reset(g_bytes_new_static(page->corps->data(), page->corps->size()));
    }
    const auto longueur = static_cast<gint64>(g_bytes_get_size(octets.get()));
    // The stream holds its own reference to the bytes, so they outlive `octets`.
    ObjetPtr<GInputStream> flux(g_memory_input_stream_new_from_bytes(octets.get()));
    ObjetPtr<WebKitURISchemeResponse> reponse(webkit_uri_scheme_response_new(flux.get(), longueur));
    webkit_uri_scheme_response_set_content_type(reponse.get(), page->type_mime.c_str());
    webkit_uri_scheme_response_set_status(reponse.get(), 200, "OK");
    SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(entetes, "Content-Type", page->type_mime.c_str());
    soup_message_headers_append(entetes, "X-Content-Type-Options", "nosniff");
    if (page->politique) {
        soup_message_headers_append(entetes, "Content-Security-Policy", page->politique->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reponse.get(), entetes); // takes the headers
    webkit_uri_scheme_request_finish_with_response(requete, reponse.get());
}

} // namespace

void installer_le_schema(WebKitWebContext* contexte,
                         std::function<std::optional<PageServie>(std::string_view chemin)> servir)
{
    auto service = std::make_unique<Service>(Service{std::move(servir)});
    // Ownership passes to the context here; the last argument deletes the service when the
    // registration goes.
    webkit_web_context_register_uri_scheme(contexte, "quillmoor", repondre, service.release(),
                                           [](gpointer d) { std::unique_ptr<Service>(static_cast<Service*>(d)); });
    WebKitSecurityManager* securite = webkit_web_context_get_security_manager(contexte);
    webkit_security_manager_register_uri_scheme_as_secure(securite, "quillmoor");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, "quillmoor");
}

} // namespace quillmoor::plateforme::systeme
