#pragma once

#include "plateforme/http.hpp"

#include <memory>
#include <string_view>

namespace quillmoor::plateforme::systeme {

// The HTTP client of the Windows back end, over WinHTTP in asynchronous mode.
// One client may serve several threads at once: each request gets its own
// session.
//
// Behaviour, as on Linux (plateforme/linux/http_curl.hpp):
// - methods GET, POST, PUT, PATCH, DELETE, HEAD and OPTIONS (any letter case);
// - only http and https, for the address and for every redirection (at most
//   10, followed here rather than by WinHTTP: 301, 302, 303, 307 and 308); a
//   request to an https address (or one without a scheme, which means https)
//   follows https redirections only; POST becomes GET after a 301 or 302, any
//   method but HEAD after a 303; Authorization and Cookie headers are dropped
//   when a redirection leaves the address's scheme, host and port;
// - the body is sent byte for byte; no Content-Type is added;
// - trust: the system's store, with every check WinHTTP makes kept on;
// - the headers and reason phrase are those of the final response; a response
//   without a reason phrase gets the standard phrase of its code;
// - the annulation flag and both time-outs are watched every 50 ms whatever
//   WinHTTP is waiting for; a zero connection time-out sets no limit on
//   connecting (TLS included) but the overall time-out, when there is one;
// - a body shorter than its Content-Length is an error, not a short answer
//   (a chunked body cut short is only seen as such where WinHTTP reports it:
//   wine's takes the end of the connection for the end of the body);
// - a response head over 64 KiB is refused ("requete impossible : ...");
// - headers are never written to the diagnostics (they may carry a token);
// - with `decoder`, gzip and deflate answers are decoded (WinHTTP reads no br);
// - every request names the client "Quillmoor/{version} (Windows)" unless it
//   carries a User-Agent header of its own.
//
// Error texts are those of the Linux back end, {detail} being WinHTTP's own
// message and code, or what was refused:
//   "requete annulee", "transfert interrompu",
//   "methode non prise en charge : {methode}", "entete invalide : {nom}" (also
//   for a value that is not UTF-8), "adresse invalide : {detail}",
//   "protocole refuse : {detail}", "hote introuvable : {detail}",
//   "connexion impossible : {detail}", "delai de connexion depasse : {detail}",
//   "delai total depasse : {detail}", "certificat refuse : {detail}",
//   "negociation TLS impossible : {detail}", "trop de redirections : {detail}",
//   "connexion interrompue : {detail}", "requete impossible : {detail}".
//
// An exception thrown by the receiver ends the transfer and comes out of
// `envoyer`.
[[nodiscard]] std::unique_ptr<ClientHttp> creer_client_http(std::string_view version);

} // namespace quillmoor::plateforme::systeme
