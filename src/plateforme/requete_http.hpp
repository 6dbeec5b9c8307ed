#pragma once

#include "plateforme/http.hpp"

#include <string>
#include <string_view>

namespace quillmoor::plateforme::http {

// What every HTTP back end checks and reads the same way, whatever library
// carries the request.

// The failures every back end names alike, whatever its library calls them: a
// request that fails starts its text with one of these, a detail may follow
// after " : ".
namespace echec {
inline constexpr std::string_view requete_impossible = "requete impossible";
inline constexpr std::string_view adresse_invalide = "adresse invalide";
inline constexpr std::string_view protocole_refuse = "protocole refuse";
inline constexpr std::string_view hote_introuvable = "hote introuvable";
inline constexpr std::string_view connexion_impossible = "connexion impossible";
inline constexpr std::string_view delai_de_connexion_depasse = "delai de connexion depasse";
inline constexpr std::string_view delai_total_depasse = "delai total depasse";
inline constexpr std::string_view certificat_refuse = "certificat refuse";
inline constexpr std::string_view negociation_tls_impossible = "negociation TLS impossible";
inline constexpr std::string_view trop_de_redirections = "trop de redirections";
inline constexpr std::string_view connexion_interrompue = "connexion interrompue";
// The annulation flag was set.
inline constexpr std::string_view requete_annulee = "requete annulee";
// The receiver of the body returned false.
inline constexpr std::string_view transfert_interrompu = "transfert interrompu";
} // namespace echec

// At most this many redirections are followed for one request.
inline constexpr int redirections_max = 10;

// ASCII letters only: header names and schemes are ASCII.
[[nodiscard]] bool egal_sans_casse(std::string_view a, std::string_view b);

// Without the spaces, tabs and line breaks around it.
[[nodiscard]] std::string_view sans_blancs(std::string_view texte);

// "post" gives "POST"; anything but GET, POST, PUT, PATCH, DELETE, HEAD and
// OPTIONS fails with "methode non prise en charge : {methode}".
[[nodiscard]] Resultat<std::string> methode_normalisee(std::string_view methode);

// Whether the method carries the request's body even when it is empty.
[[nodiscard]] bool methode_avec_corps(std::string_view methode_normalisee);

// Each name an RFC 9110 token and no line break or NUL in any value, or
// "entete invalide : {nom}" for the first one that is not (the value, which may
// be a token, is never repeated).
[[nodiscard]] Resultat<void> verifier_les_entetes(const Entetes& entetes);

// Whether `url` names the cleartext scheme: only such a request may be
// redirected to http://.
[[nodiscard]] bool adresse_en_clair(std::string_view url);

// "HTTP/1.1 404 Not Found" gives "Not Found"; "HTTP/2 200" gives nothing.
[[nodiscard]] std::string_view raison_de_la_ligne_de_statut(std::string_view ligne);

// Reads one line of a response head into `reponse`: a status line starts a new
// head (each redirection and each 1xx response does, so only the last one's
// headers are kept), a line that starts with a blank continues the previous
// value (obsolete folding), any other "Nom: valeur" adds a header. The blank
// line that ends the head changes nothing.
void lire_une_ligne_d_entete(std::string_view ligne, ReponseHttp& reponse);

// Whether the head labels its body with a Content-Encoding other than
// "identity": the bytes on the wire are then not the document itself.
[[nodiscard]] bool corps_encode(const ReponseHttp& tete);

// What the shell's own requests say they come from, "Quillmoor/1.4.0 (Linux)":
// some web application firewalls turn away requests that name no client. A
// User-Agent header given with a request takes its place.
[[nodiscard]] std::string agent_utilisateur(std::string_view version, std::string_view plateforme);

// For the back ends that follow redirections themselves.
//
// The scheme of `url`, lower case, or nothing. An address given without one
// means https, so "hote:8443/chemin" has none: a scheme is only read before
// "://" (or, in a Location header, before ':', as in "mailto:").
[[nodiscard]] std::string schema_de(std::string_view url, bool dans_une_redirection = false);

// `location` read against the address that answered with it: absolute, from
// the scheme ("//hote/..."), from the root ("/..."), a query ("?...") or a
// path relative to the answering one's folder. The fragment is left out: it is
// never sent.
[[nodiscard]] std::string adresse_de_la_redirection(std::string_view base, std::string_view location);

// Whether two absolute http(s) addresses share scheme, host and port: the
// credentials of a request only follow a redirection that keeps them.
[[nodiscard]] bool meme_origine(std::string_view a, std::string_view b);

// The phrase the IANA HTTP status code registry gives `statut`, or nothing.
[[nodiscard]] std::string_view phrase_standard(long statut);

} // namespace quillmoor::plateforme::http
