#include "plateforme/windows/http_winhttp.hpp"

#include "plateforme/requete_http.hpp"
#include "plateforme/windows/attente_winhttp.hpp"
#include "plateforme/windows/texte_windows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <string_view>
#include <utility>

namespace quillmoor::plateforme::systeme {
namespace {

using Horloge = Echeances::Horloge;

// Bounds the memory that a server's response head can claim; `lire_l_entete` compares it with a
// count of UTF-16 units.
constexpr std::size_t taille_d_entete_max = 64 * 1024;

// A WinHTTP time-out in milliseconds; zero is "none" for WinHTTP too.
int en_millisecondes(std::chrono::milliseconds duree)
{
    // A negative duration becomes 0, and one beyond INT_MAX milliseconds, about 24.8 days, stays
    // at that maximum instead of overflowing into a negative number.
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(duree.count(), 0, INT_MAX));
}

// One of these flags is enough, even beside others. The channel error is left out: alone, it tells
// of a failed negotiation, not of a refused certificate.
bool est_un_refus_de_certificat(DWORD drapeaux)
{
    return (drapeaux & (WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA | WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID |
                        WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID | WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT |
                        WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED | WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED |
                        WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE)) != 0;
}

// `drapeaux` can combine several reasons, and each one set is appended: an unknown authority with
// a wrong name gives the message, then both texts, each after " ; ". With no flag set, the message
// stands alone.
std::string detail_de_securite(DWORD code, DWORD drapeaux)
{
    struct Raison {
        DWORD drapeau;
        std::string_view texte;
    };
    constexpr Raison raisons[] = {
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "autorite de certification inconnue"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "nom du serveur absent du certificat"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "certificat expire ou pas encore valide"},
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "certificat invalide"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "certificat revoque"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "revocation inverifiable"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, "certificat non prevu pour un serveur"},
        {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "erreur du canal securise"},
    };
    std::string texte = detail_winhttp(code);
    for (const auto& raison : raisons) {
        if ((drapeaux & raison.drapeau) != 0) {
            texte += fmt::format(" ; {}", raison.texte);
        }
    }
    return texte;
}

std::string texte_d_erreur(DWORD code, const OperationWinhttp& operation)
{
    std::string_view quoi = http::echec::requete_impossible;
    switch (code) {
    case ERROR_WINHTTP_INVALID_URL: quoi = http::echec::adresse_invalide; break;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: quoi = http::echec::protocole_refuse; break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: quoi = http::echec::hote_introuvable; break;
    case ERROR_WINHTTP_CANNOT_CONNECT: quoi = http::echec::connexion_impossible; break;
    case ERROR_WINHTTP_TIMEOUT:
        quoi = operation.connectee ? http::echec::delai_total_depasse : http::echec::delai_de_connexion_depasse;
        break;
    case ERROR_WINHTTP_SECURE_FAILURE:
        // The code itself names the server's certificate; its notification,
        // when one came, says whether the channel failed instead.
        quoi = operation.echec_de_securite == 0 || est_un_refus_de_certificat(operation.echec_de_securite)
                   ? http::echec::certificat_refuse
                   : http::echec::negociation_tls_impossible;
        return fmt::format("{} : {}", quoi, detail_de_securite(code, operation.echec_de_securite));
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: quoi = http::echec::certificat_refuse; break;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: quoi = http::echec::negociation_tls_impossible; break;
    case ERROR_WINHTTP_CONNECTION_ERROR: quoi = http::echec::connexion_interrompue; break;
    default: break;
    }
    return fmt::format("{} : {}", quoi, detail_winhttp(code));
}

// An address split for WinHttpConnect and WinHttpOpenRequest.
struct Adresse {
    // Also the base that a relative Location is resolved against, and the origin that `suivre`
    // compares with the next one.
    std::string texte; // absolute, as reported in `url_finale`
    bool tls = true;
    std::wstring hote;
    INTERNET_PORT port = 0;
    std::wstring chemin; // path and query, without the fragment
};

Resultat<Adresse> decouper(std::string url)
{
    std::string schema = http::schema_de(url);
    if (schema.empty()) {
        url = "https://" + url;
        schema = "https";
    }
    if (schema != "http" && schema != "https") {
        return Echec{fmt::format("{} : \"{}\" n'est ni http ni https", http::echec::protocole_refuse, schema)};
    }
    auto large = en_utf16(url);
    if (!large) {
        return Echec{fmt::format("{} : {}", http::echec::adresse_invalide, large.error())};
    }
    URL_COMPONENTS morceaux{};
    morceaux.dwStructSize = sizeof morceaux;
    morceaux.dwHostNameLength = static_cast<DWORD>(-1);
    morceaux.dwUrlPathLength = static_cast<DWORD>(-1);
    morceaux.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (large->size() > INT_MAX ||
        !::WinHttpCrackUrl(large->c_str(), static_cast<DWORD>(large->size()), 0, &morceaux)) {
        return Echec{fmt::format("{} : {}", http::echec::adresse_invalide, detail_winhttp(::GetLastError()))};
    }
    if (morceaux.dwHostNameLength == 0) {
        return Echec{fmt::format("{} : {}", http::echec::adresse_invalide, detail_winhttp(ERROR_WINHTTP_INVALID_URL))};
    }
    Adresse adresse;
    adresse.tls = morceaux.nScheme == INTERNET_SCHEME_HTTPS;
    adresse.hote.assign(morceaux.lpszHostName, morceaux.dwHostNameLength);
    adresse.port = morceaux.nPort;
    std::wstring_view suite(morceaux.lpszExtraInfo != nullptr ? morceaux.lpszExtraInfo : L"",
                            morceaux.lpszExtraInfo != nullptr ? morceaux.dwExtraInfoLength : 0);
    suite = suite.substr(0, std::min(suite.find(L'#'), suite.size()));
    adresse.chemin.assign(morceaux.lpszUrlPath != nullptr ? morceaux.lpszUrlPath : L"",
                          morceaux.lpszUrlPath != nullptr ? morceaux.dwUrlPathLength : 0);
    if (adresse.chemin.empty()) {
        adresse.chemin = L"/";
    }
    adresse.chemin += suite;
    adresse.texte = std::move(url);
    return adresse;
}

// Gives the first header of that name, whatever its case. The view points into `entetes` and must
// not outlive it or a change to it.
std::optional<std::string_view> valeur(const Entetes& entetes, std::string_view nom)
{
    const auto trouvee =
        std::ranges::find_if(entetes, [&](const auto& entete) { return http::egal_sans_casse(entete.first, nom); });
    return trouvee == entetes.end() ? std::nullopt : std::optional<std::string_view>(trouvee->second);
}

// The request as it goes out on the next hop: a redirection may change it.
struct Envoi {
    std::string methode;
    bool avec_corps = false;
    Entetes entetes;
    bool decoder = false;
};

// How a redirection changes the request, as browsers and curl do: POST turns
// into GET after a 301 or 302, anything but HEAD after a 303; credentials are
// only handed to the origin they were given for.
void suivre(Envoi& envoi, long statut, const Adresse& depuis, const std::string& vers)
{
    // A POST becomes a GET after a 302, while a PUT stays a PUT; both become a GET after a 303.
    // After a 307 or 308, method and body go out again unchanged.
    if ((statut == 303 && envoi.methode != "HEAD") || ((statut == 301 || statut == 302) && envoi.methode == "POST")) {
        envoi.methode = "GET";
        envoi.avec_corps = false;
    }
    // The headers are erased from the `Envoi` itself, so they stay away for the rest of the chain,
    // even if a later hop returns to the first origin.
    if (!http::meme_origine(depuis.texte, vers)) {
        std::erase_if(envoi.entetes, [](const auto& entete) {
            return http::egal_sans_casse(entete.first, "Authorization") ||
                   http::egal_sans_casse(entete.first, "Cookie");
        });
    }
}

// Other 3xx answers, such as 300 or 304, are handed to the caller as they are, even with a
// Location.
bool est_une_redirection_a_suivre(long statut)
{
    return statut == 301 || statut == 302 || statut == 303 || statut == 307 || statut == 308;
}

// The error names the header but leaves out its value, which may be a credential.
Resultat<std::wstring> requete_large(const std::string& texte, std::string_view nom)
{
    auto large = en_utf16(texte);
    if (!large) {
        return Echec{fmt::format("entete invalide : {}", nom)};
    }
    return large;
}

// One request handle: sent, answered, its body read.
class Saut {
public:
    // Keeps references, not copies: the address, the `Envoi`, the body and the deadlines must
    // outlive the use made of them here. A `Saut` serves a single request.
    Saut(HINTERNET session, const Adresse& adresse, const Envoi& envoi, const std::string& corps, Echeances& echeances)
        : session_(session), adresse_(adresse), envoi_(envoi), corps_(corps), echeances_(echeances)
    {
    }

    // Sends the request and waits for the response head.
    Resultat<ReponseHttp> envoyer(std::chrono::milliseconds delai_de_connexion)
    {
        connexion_.reset(::WinHttpConnect(session_, adresse_.hote.c_str(), adresse_.port, 0));
        if (!connexion_) {
            return Echec{texte_d_erreur(::GetLastError(), *operation_)};
        }
        auto methode = en_utf16(envoi_.methode);
        requete_.reset(::WinHttpOpenRequest(connexion_.get(), methode->c_str(), adresse_.chemin.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            adresse_.tls ? WINHTTP_FLAG_SECURE : 0));
        if (!requete_) {
            return Echec{texte_d_erreur(::GetLastError(), *operation_)};
        }
        DWORD_PTR cle = cle_;
        if (!::WinHttpSetOption(requete_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &cle, sizeof cle)) {
            return Echec{texte_d_erreur(::GetLastError(), *operation_)};
        }
        inscrite_ = true;
        // Each request its own: no cookie from one hop rides along to the next.
        DWORD sans_cookies = WINHTTP_DISABLE_COOKIES;
        (void)::WinHttpSetOption(requete_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &sans_cookies, sizeof sans_cookies);
        if (envoi_.decoder) {
            // gzip and deflate (Windows 8.1 on): WinHTTP offers them and decodes
            // what comes back. It reads no br.
            DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
            (void)::WinHttpSetOption(requete_.get(), WINHTTP_OPTION_DECOMPRESSION, &decompression,
                                     sizeof decompression);
        }
        for (const auto& [nom, valeur] : envoi_.entetes) {
            auto ligne = requete_large(fmt::format("{}: {}", nom, valeur), nom);
            if (!ligne) {
                return Echec{ligne.error()};
            }
            if (!::WinHttpAddRequestHeaders(requete_.get(), ligne->c_str(), static_cast<DWORD>(-1L),
                                            WINHTTP_ADDREQ_FLAG_ADD)) {
                return Echec{fmt::format("entete invalide : {}", nom)};
            }
        }

        echeances_.connexion.reset();
        if (delai_de_connexion.count() > 0) {
            echeances_.connexion = Horloge::now() + delai_de_connexion;
        }
        if (envoi_.avec_corps) {
            operation_->corps = corps_;
        }
        const auto& corps = operation_->corps;
        commencer(*operation_);
        if (!::WinHttpSendRequest(requete_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                  corps.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(corps.data()),
                                  static_cast<DWORD>(corps.size()), static_cast<DWORD>(corps.size()), cle)) {
            return Echec{texte_d_erreur(::GetLastError(), *operation_)};
        }
        if (auto envoye = terminer(); !envoye) {
            return Echec{envoye.error()};
        }
        commencer(*operation_);
        if (!::WinHttpReceiveResponse(requete_.get(), nullptr)) {
            return Echec{texte_d_erreur(::GetLastError(), *operation_)};
        }
        if (auto recue = terminer(); !recue) {
            return Echec{recue.error()};
        }
        return lire_l_entete();
    }

    // Hands each piece of the body to `recevoir` until its end.
    Resultat<void> lire_le_corps(const RecevoirUnMorceau& recevoir, const ReponseHttp& reponse)
    {
        unsigned long long recus = 0;
        for (;;) {
            commencer(*operation_);
            if (!::WinHttpReadData(requete_.get(), operation_->tampon.data(), OperationWinhttp::taille_du_tampon,
                                   nullptr)) {
                return Echec{texte_d_erreur(::GetLastError(), *operation_)};
            }
            if (auto lue = terminer(); !lue) {
                return Echec{lue.error()};
            }
            const DWORD lus = operation_->octets_lus;
            if (lus == 0) {
                break;
            }
            recus += lus;
            if (!recevoir(
                    std::string_view(operation_->tampon.data(), std::min(lus, OperationWinhttp::taille_du_tampon)))) {
                return Echec{std::string(http::echec::transfert_interrompu)};
            }
        }
        return verifier_la_longueur(reponse, recus);
    }

    // Runs on early returns too, perhaps with a call still in progress after a cancellation or a
    // deadline.
    ~Saut()
    {
        // Its last notification unregisters the operation; until the handle
        // has the context value, nothing would.
        requete_.reset();
        if (!inscrite_) {
            desinscrire_l_operation(cle_);
        }
    }
    Saut(const Saut&) = delete;
    Saut& operator=(const Saut&) = delete;

private:
    // Two kinds of failure meet here: giving up, whose text from `attendre` is passed on as it is,
    // and an error code from WinHTTP, which `texte_d_erreur` turns into words. On success, the
    // results of the call are ready in the operation.
    Resultat<void> terminer()
    {
        const auto code = attendre(*operation_, echeances_);
        if (!code) {
            return Echec{code.error()};
        }
        if (*code != 0) {
            return Echec{texte_d_erreur(*code, *operation_)};
        }
        return {};
    }

    Resultat<ReponseHttp> lire_l_entete()
    {
        ReponseHttp reponse;
        DWORD statut = 0;
        DWORD taille = sizeof statut;
        if (!::WinHttpQueryHeaders(requete_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &statut, &taille, WINHTTP_NO_HEADER_INDEX)) {
            return Echec{texte_d_erreur(::GetLastError(), *operation_)};
        }
        reponse.statut = static_cast<long>(statut);
        taille = 0;
        (void)::WinHttpQueryHeaders(requete_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                                    WINHTTP_NO_OUTPUT_BUFFER, &taille, WINHTTP_NO_HEADER_INDEX);
        // Windows' WinHTTP stops at 64 KiB of head, as here; wine's reads any amount.
        if (taille / sizeof(wchar_t) > taille_d_entete_max) {
            return Echec{fmt::format("{} : entete de reponse de plus de {} octets", http::echec::requete_impossible,
                                     taille_d_entete_max)};
        }
        std::wstring brut(taille / sizeof(wchar_t) + 1, L'\0');
        taille = static_cast<DWORD>(brut.size() * sizeof(wchar_t));
        if (!::WinHttpQueryHeaders(requete_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                                   brut.data(), &taille, WINHTTP_NO_HEADER_INDEX)) {
            return Echec{texte_d_erreur(::GetLastError(), *operation_)};
        }
        brut.resize(taille / sizeof(wchar_t));
        auto texte = en_utf8(brut);
        if (!texte) {
            return Echec{fmt::format("{} : entetes illisibles ({})", http::echec::requete_impossible, texte.error())};
        }
        std::string_view reste = *texte;
        while (!reste.empty()) {
            const auto fin = std::min(reste.find('\n'), reste.size());
            http::lire_une_ligne_d_entete(reste.substr(0, fin), reponse);
            reste.remove_prefix(std::min(fin + 1, reste.size()));
        }
        if (reponse.raison.empty()) {
            reponse.raison = http::phrase_standard(reponse.statut);
        }
        return reponse;
    }

    // WinHTTP takes a connection closed before the announced length for the
    // end of the body: the missing bytes would go unnoticed.
    Resultat<void> verifier_la_longueur(const ReponseHttp& reponse, unsigned long long recus) const
    {
        const auto longueur = valeur(reponse.entetes, "Content-Length");
        if (!longueur || envoi_.methode == "HEAD" || reponse.statut == 204 || reponse.statut == 304 ||
            valeur(reponse.entetes, "Transfer-Encoding")) {
            return {};
        }
        unsigned long long annoncee = 0;
        const auto fin = longueur->data() + longueur->size();
        if (std::from_chars(longueur->data(), fin, annoncee).ptr != fin || recus >= annoncee) {
            return {};
        }
        return Echec{fmt::format("{} : {} octets recus sur {} annonces ({})", http::echec::connexion_interrompue, recus,
                                 annoncee, detail_winhttp(ERROR_WINHTTP_CONNECTION_ERROR))};
    }

    HINTERNET session_;
    const Adresse& adresse_;
    const Envoi& envoi_;
    const std::string& corps_;
    Echeances& echeances_;
    // The order of these members matters: `operation_` and `cle_` are initialised from
    // `inscription_`, which must be declared before them.
    OperationInscrite inscription_ = inscrire_une_operation();
    std::shared_ptr<OperationWinhttp> operation_ = inscription_.operation;
    DWORD_PTR cle_ = inscription_.cle;
    bool inscrite_ = false;
    // Declared before `requete_`, so that it is destroyed after it: the request is closed before
    // its connection.
    PoigneeInternet connexion_;
    PoigneeInternet requete_;
};

PoigneeInternet ouvrir_une_session(const RequeteHttp& requete, const std::wstring& agent)
{
    // The system's proxy settings where WinHTTP reads them (Windows 8.1 on),
    // WinHTTP's own otherwise.
    PoigneeInternet session(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                          WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session) {
        session.reset(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    }
    if (!session) {
        return session;
    }
    // Redirections are followed here, to check each one's scheme.
    DWORD jamais = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    (void)::WinHttpSetOption(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &jamais, sizeof jamais);
    // HTTP/2 where the system has it; its answers carry no reason phrase.
    DWORD http2 = WINHTTP_PROTOCOL_FLAG_HTTP2;
    (void)::WinHttpSetOption(session.get(), WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &http2, sizeof http2);
    // The deadlines are watched by `attendre`; WinHTTP's own limits stand a
    // little behind them, so that what it still does after a handle is closed
    // ends too. Zero is no limit, for WinHTTP as for the request.
    const int connexion = en_millisecondes(requete.delai_de_connexion);
    const int totale =
        requete.delai_total.count() > 0 ? en_millisecondes(requete.delai_total + std::chrono::seconds(1)) : 0;
    (void)::WinHttpSetTimeouts(session.get(), connexion, connexion, totale, totale);
    if (::WinHttpSetStatusCallback(session.get(), &rappel_winhttp, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0) ==
        WINHTTP_INVALID_STATUS_CALLBACK) {
        session.reset();
    }
    return session;
}

class ClientWinhttp final : public ClientHttp {
public:
    explicit ClientWinhttp(std::wstring agent) : agent_(std::move(agent)) {}
    [[nodiscard]] Resultat<ReponseHttp> envoyer(const RequeteHttp& requete, const RecevoirUnMorceau& recevoir,
                                                const std::atomic<bool>* annulation) override;

private:
    // The session's own User-Agent; a header given with a request replaces it.
    std::wstring agent_;
};

Resultat<ReponseHttp> ClientWinhttp::envoyer(const RequeteHttp& requete, const RecevoirUnMorceau& recevoir,
                                             const std::atomic<bool>* annulation)
{
    Echeances echeances{.annulation = annulation};
    if (requete.delai_total.count() > 0) {
        echeances.totale = Horloge::now() + requete.delai_total;
    }
    const auto methode = http::methode_normalisee(requete.methode);
    if (!methode) {
        return Echec{methode.error()};
    }
    if (auto valides = http::verifier_les_entetes(requete.entetes); !valides) {
        return Echec{valides.error()};
    }
    if (requete.corps.size() > static_cast<std::size_t>(ULONG_MAX)) {
        return Echec{fmt::format("{} : corps de plus de 4 Gio", http::echec::requete_impossible)};
    }
    if (annulation != nullptr && annulation->load()) {
        return Echec{std::string(http::echec::requete_annulee)};
    }
    auto adresse = decouper(requete.url);
    if (!adresse) {
        return Echec{adresse.error()};
    }
    const PoigneeInternet session = ouvrir_une_session(requete, agent_);
    if (!session) {
        return Echec{fmt::format("{} : {}", http::echec::requete_impossible, detail_winhttp(::GetLastError()))};
    }

    const bool clair_permis = http::adresse_en_clair(requete.url);
    Envoi envoi{.methode = *methode,
                .avec_corps = http::methode_avec_corps(*methode) || !requete.corps.empty(),
                .entetes = requete.entetes,
                .decoder = requete.decoder};
    for (int redirections = 0;; ++redirections) {
        Saut saut(session.get(), *adresse, envoi, requete.corps, echeances);
        auto reponse = saut.envoyer(requete.delai_de_connexion);
        if (!reponse) {
            return Echec{reponse.error()};
        }
        const auto location = valeur(reponse->entetes, "Location");
        if (requete.suivre_les_redirections && location && est_une_redirection_a_suivre(reponse->statut)) {
            if (redirections >= http::redirections_max) {
                return Echec{fmt::format("{} : plus de {} redirections", http::echec::trop_de_redirections,
                                         http::redirections_max)};
            }
            const std::string suivante = http::adresse_de_la_redirection(adresse->texte, *location);
            const std::string schema = http::schema_de(suivante, true);
            if (schema == "http" && !clair_permis) {
                return Echec{
                    fmt::format("{} : redirection de https vers \"{}\"", http::echec::protocole_refuse, schema)};
            }
            if (schema != "http" && schema != "https") {
                return Echec{fmt::format("{} : redirection vers \"{}\"", http::echec::protocole_refuse, schema)};
            }
            auto prochaine = decouper(suivante);
            if (!prochaine) {
                return Echec{prochaine.error()};
            }
            suivre(envoi, reponse->statut, *adresse, suivante);
            adresse = std::move(prochaine);
            continue;
        }
        if (requete.a_l_entete) {
            requete.a_l_entete(*reponse);
        }
        if (auto corps = saut.lire_le_corps(recevoir, *reponse); !corps) {
            return Echec{corps.error()};
        }
        reponse->url_finale = adresse->texte;
        return reponse;
    }
}

} // namespace

std::unique_ptr<ClientHttp> creer_client_http(std::string_view version)
{
    auto agent = en_utf16(http::agent_utilisateur(version, "Windows"));
    return std::make_unique<ClientWinhttp>(agent ? std::move(*agent) : std::wstring(L"Quillmoor"));
}

} // namespace quillmoor::plateforme::systeme
