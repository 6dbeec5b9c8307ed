#include "plateforme/linux/http_curl.hpp"

#include "plateforme/linux/cache_de_connexions.hpp"
#include "plateforme/linux/glib_ptr.hpp"
#include "plateforme/requete_http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <utility>

namespace quillmoor::plateforme {
namespace {

using ListePtr = systeme::Possede<curl_slist, curl_slist_free_all>;

using EasyPtr = systeme::Possede<CURL, curl_easy_cleanup>;

const Resultat<void>& initialiser_libcurl()
{
    static const Resultat<void> resultat = []() -> Resultat<void> {
        // Never paired with curl_global_cleanup: pool threads may still be in a
        // request while the process exits.
        const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (code != CURLE_OK) {
            return Echec{fmt::format("{} : {}", http::echec::requete_impossible, curl_easy_strerror(code))};
        }
        return {};
    }();
    return resultat;
}

Resultat<ListePtr> liste_d_entetes(const Entetes& entetes)
{
    ListePtr liste;
    const auto ajouter = [&](const std::string& ligne) {
        curl_slist* tete = curl_slist_append(liste.get(), ligne.c_str());
        if (tete == nullptr) {
            return false;
        }
        // The head only changes when the list was empty; ownership stays single.
        (void)liste.release();
        liste.reset(tete);
        return true;
    };
    const auto present = [&](std::string_view nom) {
        return std::ranges::any_of(entetes,
                                   [&](const auto& entete) { return http::egal_sans_casse(entete.first, nom); });
    };

    if (auto valides = http::verifier_les_entetes(entetes); !valides) {
        return Echec{valides.error()};
    }
    for (const auto& [nom, valeur] : entetes) {
        // curl drops "Nom:" lines, and sends "Nom;" as an empty header.
        const std::string ligne = valeur.empty() ? fmt::format("{};", nom) : fmt::format("{}: {}", nom, valeur);
        if (!ajouter(ligne)) {
            return Echec{fmt::format("{} : memoire insuffisante", http::echec::requete_impossible)};
        }
    }
    // curl would label any body as a form, and hold uploads back for a
    // "100 Continue" that some servers never send; neither unless asked for.
    for (const std::string_view retire : {"Content-Type", "Expect"}) {
        if (!present(retire) && !ajouter(fmt::format("{}:", retire))) {
            return Echec{fmt::format("{} : memoire insuffisante", http::echec::requete_impossible)};
        }
    }
    return liste;
}

long en_millisecondes(std::chrono::milliseconds duree)
{
    return static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(duree.count(), 0, LONG_MAX));
}

// What the callbacks share with `envoyer` for one request.
struct Transfert {
    const RecevoirUnMorceau& recevoir;
    const std::atomic<bool>* annulation;
    const std::function<void(const ReponseHttp&)>& a_l_entete;
    bool suit_les_redirections = true;
    CURL* easy = nullptr;
    ReponseHttp reponse{};
    bool entete_signalee = false;
    bool corps_entame = false;
    bool annulee = false;
    bool interrompu = false;
    std::exception_ptr exception{};

    bool annulation_demandee() const { return annulation != nullptr && annulation->load(); }
};

// Reads the final status code, and gives the response the standard phrase
// when the server sent none.
void lire_le_statut(CURL* easy, ReponseHttp& reponse)
{
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reponse.statut);
    if (reponse.raison.empty()) {
        reponse.raison = http::phrase_standard(reponse.statut);
    }
}

// The head of the final response is whole: told at once, so that a body that
// breaks off before its first byte still counts as an answer, and a download
// can show that it started.
void signaler_l_entete(Transfert& transfert)
{
    if (transfert.entete_signalee || !transfert.a_l_entete) {
        return;
    }
    lire_le_statut(transfert.easy, transfert.reponse);
    const long statut = transfert.reponse.statut;
    const bool redirection = transfert.suit_les_redirections && statut >= 300 && statut < 400 &&
                             std::ranges::any_of(transfert.reponse.entetes, [](const auto& e) {
                                 return http::egal_sans_casse(e.first, "Location");
                             });
    if (statut < 200 || redirection) {
        return; // an interim response, or one curl is about to follow
    }
    transfert.entete_signalee = true;
    transfert.a_l_entete(transfert.reponse);
}

size_t recevoir_entete(char* donnees, size_t taille, size_t nombre, void* contexte)
{
    auto& transfert = *static_cast<Transfert*>(contexte);
    const size_t total = taille * nombre;
    try {
        const std::string_view ligne(donnees, total);
        if (http::sans_blancs(ligne).empty()) {
            signaler_l_entete(transfert);
        }
        http::lire_une_ligne_d_entete(ligne, transfert.reponse);
    } catch (...) {
        transfert.exception = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return total;
}

size_t recevoir_corps(char* donnees, size_t taille, size_t nombre, void* contexte)
{
    auto& transfert = *static_cast<Transfert*>(contexte);
    const size_t total = taille * nombre;
    if (transfert.annulation_demandee()) {
        transfert.annulee = true;
        return CURL_WRITEFUNC_ERROR;
    }
    try {
        if (total > 0) {
            transfert.corps_entame = true;
            signaler_l_entete(transfert);
        }
        if (total > 0 && !transfert.recevoir(std::string_view(donnees, total))) {
            transfert.interrompu = true;
            return CURL_WRITEFUNC_ERROR;
        }
    } catch (...) {
        transfert.exception = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return total;
}

std::string detail(CURLcode code, const char* tampon)
{
    const std::string_view generique = curl_easy_strerror(code);
    const std::string_view precis = http::sans_blancs(tampon);
    if (precis.empty() || precis == generique) {
        return std::string(generique);
    }
    return fmt::format("{} ({})", generique, precis);
}

std::string texte_d_erreur(CURLcode code, const char* tampon, CURL* easy)
{
    std::string_view quoi = http::echec::requete_impossible;
    switch (code) {
    case CURLE_URL_MALFORMAT: quoi = http::echec::adresse_invalide; break;
    case CURLE_UNSUPPORTED_PROTOCOL: quoi = http::echec::protocole_refuse; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: quoi = http::echec::hote_introuvable; break;
    case CURLE_COULDNT_CONNECT: quoi = http::echec::connexion_impossible; break;
    case CURLE_OPERATION_TIMEDOUT: {
        // Until the request is ready to go out, the connection (TLS included)
        // is what took too long.
        curl_off_t avant_envoi = 0;
        curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &avant_envoi);
        quoi = avant_envoi == 0 ? http::echec::delai_de_connexion_depasse : http::echec::delai_total_depasse;
        break;
    }
    case CURLE_PEER_FAILED_VERIFICATION: quoi = http::echec::certificat_refuse; break;
    case CURLE_SSL_CONNECT_ERROR: quoi = http::echec::negociation_tls_impossible; break;
    case CURLE_SSL_CACERT_BADFILE: quoi = "certificats de confiance illisibles"; break;
    case CURLE_TOO_MANY_REDIRECTS: quoi = http::echec::trop_de_redirections; break;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: quoi = http::echec::connexion_interrompue; break;
    default: break;
    }
    return fmt::format("{} : {}", quoi, detail(code, tampon));
}

class ClientCurl final : public ClientHttp {
public:
    explicit ClientCurl(std::string agent) : agent_(std::move(agent)) {}
    [[nodiscard]] Resultat<void> pret() override { return initialiser_libcurl(); }
    [[nodiscard]] Resultat<ReponseHttp> envoyer(const RequeteHttp& requete, const RecevoirUnMorceau& recevoir,
                                                const std::atomic<bool>* annulation) override;

private:
    std::string agent_;
    // One attempt; `a_refaire` is set when it failed on a connection kept from
    // an earlier request before anything of an answer came.
    [[nodiscard]] Resultat<ReponseHttp> tenter(const RequeteHttp& requete, const std::string& methode,
                                               const curl_slist* entetes, const RecevoirUnMorceau& recevoir,
                                               const std::atomic<bool>* annulation, bool nouvelle_connexion,
                                               bool& a_refaire);

    CacheDeConnexions connexions_;
};

Resultat<ReponseHttp> ClientCurl::envoyer(const RequeteHttp& requete, const RecevoirUnMorceau& recevoir,
                                          const std::atomic<bool>* annulation)
{
    if (const auto& initialisation = initialiser_libcurl(); !initialisation) {
        return Echec{initialisation.error()};
    }
    const auto methode = http::methode_normalisee(requete.methode);
    if (!methode) {
        return Echec{methode.error()};
    }
    auto entetes = liste_d_entetes(requete.entetes);
    if (!entetes) {
        return Echec{entetes.error()};
    }
    bool a_refaire = false;
    auto reponse = tenter(requete, *methode, entetes->get(), recevoir, annulation, false, a_refaire);
    if (a_refaire) {
        return tenter(requete, *methode, entetes->get(), recevoir, annulation, true, a_refaire);
    }
    return reponse;
}

// A kept connection may have been closed by its server meanwhile, or hold
// bytes its server sent beyond an answer. Such a failure says nothing of the
// request: when nothing of an answer had come and the method may be sent
// twice, it is made again once on a connection of its own.
bool a_refaire_ailleurs(CURLcode code, CURL* easy, const Transfert& transfert, std::string_view methode)
{
    long connexions = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connexions);
    const bool reprise = connexions == 0;
    const bool rien_recu =
        transfert.reponse.statut == 0 && transfert.reponse.entetes.empty() && !transfert.corps_entame;
    const bool sans_effet_double =
        methode == "GET" || methode == "HEAD" || methode == "OPTIONS" || methode == "PUT" || methode == "DELETE";
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: // an answer read as HTTP/0.9: stray bytes
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return reprise && rien_recu && sans_effet_double;
    default: return false;
    }
}

Resultat<ReponseHttp> ClientCurl::tenter(const RequeteHttp& requete, const std::string& methode,
                                         const curl_slist* entetes, const RecevoirUnMorceau& recevoir,
                                         const std::atomic<bool>* annulation, bool nouvelle_connexion, bool& a_refaire)
{
    a_refaire = false;

    std::array<char, CURL_ERROR_SIZE> tampon{};
    Transfert transfert{.recevoir = recevoir,
                        .annulation = annulation,
                        .a_l_entete = requete.a_l_entete,
                        .suit_les_redirections = requete.suivre_les_redirections};
    const EasyPtr easy(curl_easy_init());
    if (!easy) {
        return Echec{fmt::format("{} : initialisation de libcurl", http::echec::requete_impossible)};
    }
    CURL* e = easy.get();
    transfert.easy = e;

    // Worker threads must never receive curl's SIGALRM.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, tampon.data());
    curl_easy_setopt(e, CURLOPT_URL, requete.url.c_str());
    curl_easy_setopt(e, CURLOPT_DEFAULT_PROTOCOL, "https");
    // Never file:, scp: and the like, not even through a redirection.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request made over TLS stays over TLS: a redirection to http:// would
    // hand its body, and what it fetches, to anyone on the path.
    const bool en_clair = http::adresse_en_clair(requete.url);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, en_clair ? "http,https" : "https");
    // Requests in flight together to one HTTP/2 service share its connection,
    // rather than each opening its own while the first is still being set up.
    if (!en_clair) {
        curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    }
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, requete.suivre_les_redirections ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(http::redirections_max));
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Without a limit of its own, curl would still cut connecting at 300 s when
    // no overall limit is given; INT_MAX ms (24 days) stands for none, and an
    // overall limit, when given, still bounds the connection.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     requete.delai_de_connexion.count() > 0 ? en_millisecondes(requete.delai_de_connexion)
                                                            : static_cast<long>(INT_MAX));
    if (requete.delai_total.count() > 0) {
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, en_millisecondes(requete.delai_total));
    }
    // libcurl ignores SSL_CERT_FILE: its built-in bundle path wins. When a file
    // is named, it is the whole trust store, so no directory is added to it.
    if (const char* certificats = std::getenv("SSL_CERT_FILE"); certificats != nullptr && *certificats != '\0') {
        curl_easy_setopt(e, CURLOPT_CAINFO, certificats);
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }

    const std::string& nom = methode;
    if (nouvelle_connexion) {
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    }
    const bool avec_corps = http::methode_avec_corps(nom) || !requete.corps.empty();
    if (nom == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (avec_corps) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requete.corps.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, requete.corps.data());
        if (nom != "POST") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nom.c_str());
        }
    } else if (nom != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nom.c_str());
    }
    if (requete.decoder) {
        // Every encoding this libcurl reads; it decodes whatever the server
        // sends among them, asked for or not.
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    }
    // A User-Agent line among the headers replaces this one.
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent_.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, entetes);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &recevoir_entete);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfert);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &recevoir_corps);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfert);

    // The sockets and the share are the connection cache's own.
    const auto issue = connexions_.executer(e, annulation);
    if (!issue) {
        return Echec{issue.error()};
    }
    const CURLcode resultat = issue->code;
    if (issue->annulee) {
        return Echec{std::string(http::echec::requete_annulee)};
    }

    if (transfert.exception) {
        std::rethrow_exception(transfert.exception);
    }
    if (transfert.annulee) {
        return Echec{std::string(http::echec::requete_annulee)};
    }
    if (transfert.interrompu) {
        return Echec{std::string(http::echec::transfert_interrompu)};
    }
    if (resultat != CURLE_OK) {
        a_refaire = !nouvelle_connexion && a_refaire_ailleurs(resultat, e, transfert, nom);
        return Echec{texte_d_erreur(resultat, tampon.data(), e)};
    }

    lire_le_statut(e, transfert.reponse);
    const char* url_finale = nullptr;
    curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &url_finale);
    transfert.reponse.url_finale = url_finale != nullptr ? url_finale : requete.url;
    return std::move(transfert.reponse);
}

} // namespace

std::unique_ptr<ClientHttp> creer_client_http(std::string_view version)
{
    // libcurl is set up by the first request, off the start-up path: this
    // build of it is thread-safe to set up (see curl_a_la_demande.cpp).
    return std::make_unique<ClientCurl>(http::agent_utilisateur(version, "Linux"));
}

} // namespace quillmoor::plateforme
