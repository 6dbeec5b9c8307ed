#pragma once

#include "plateforme/http.hpp"

#include <memory>
#include <string_view>

namespace quillmoor::plateforme {

// The HTTP client of the Linux back end, over libcurl. One client may serve
// several threads at once: its requests share the client's connection cache
// (see cache_de_connexions.hpp), so requests made one after the other reuse
// their connection and TLS session, and those in flight together to an
// HTTP/2 service share one connection.
//
// Behaviour:
// - methods GET, POST, PUT, PATCH, DELETE, HEAD and OPTIONS (any letter case);
// - only http and https, for the address and for every redirection (at most 10);
//   a request to an https address (or one without a scheme, which means https)
//   follows https redirections only;
// - the body is sent byte for byte; curl adds no Content-Type of its own;
// - trust: the file named by SSL_CERT_FILE when that variable is set and not
//   empty (and then that file alone), otherwise the system store;
// - the headers and reason phrase are those of the final response; a response
//   without a reason phrase (always the case over HTTP/2) gets the standard
//   phrase of its code, or none for a code the IANA registry does not name;
// - a zero connection time-out sets no limit on connecting but the overall
//   time-out, when there is one;
// - headers are never written to the diagnostics (they may carry a token);
// - with `decoder`, gzip, deflate, br and zstd answers are decoded (curl's
//   own message "requete impossible : ..." for a body that does not decode);
// - every request names the client "Quillmoor/{version} (Linux)" unless it
//   carries a User-Agent header of its own.
//
// Error texts ({detail} is curl's own message, with its detail when it has one):
//   "requete annulee"                        the annulation flag was set
//   "transfert interrompu"                   the receiver returned false
//   "methode non prise en charge : {methode}"
//   "entete invalide : {nom}"                empty or malformed name, or a line
//                                            break in the value (never printed)
//   "adresse invalide : {detail}"
//   "protocole refuse : {detail}"            not http(s), also after a redirection;
//                                            from https to http
//   "hote introuvable : {detail}"
//   "connexion impossible : {detail}"
//   "delai de connexion depasse : {detail}"  connection or TLS handshake too slow
//   "delai total depasse : {detail}"         connected, but the whole request too slow
//   "certificat refuse : {detail}"           the server's certificate is not trusted
//   "negociation TLS impossible : {detail}"
//   "certificats de confiance illisibles : {detail}"  e.g. SSL_CERT_FILE names no file
//   "trop de redirections : {detail}"
//   "connexion interrompue : {detail}"       the peer closed or broke the connection
//   "requete impossible : {detail}"          anything else
//
// An exception thrown by the receiver ends the transfer and is thrown again
// from `envoyer`.
[[nodiscard]] std::unique_ptr<ClientHttp> creer_client_http(std::string_view version);

} // namespace quillmoor::plateforme
