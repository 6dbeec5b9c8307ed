/*
 * Brings up the Python test server as a child process and makes its CA trusted for the lifetime of
 * one object. The constructor runs the whole sequence: listen on a loopback port, launch the
 * server with that port, wait for its call, read one line of JSON, then install the CA it names.
 * The outcome is kept in `pret_`, so a failed step is reported there. The destructor undoes
 * whatever was reached, guided by `ca_`, `controle_` and `winsock_`.
 */
#include "windows/serveurs_https.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace quillmoor::tests {
namespace {

// Windows programs under wine see the build machine's files on drive Z:.
std::wstring chemin_windows(std::string_view unix)
{
    std::wstring chemin = L"Z:";
    for (const char c : unix) {
        chemin.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return chemin;
}

// Widens one char at a time with no decoding, so it suits ASCII text.
std::wstring large(std::string_view texte)
{
    return {texte.begin(), texte.end()};
}

// HCERTSTORE is a plain void pointer, which lets a `unique_ptr<void>` own it; the deleter is not
// called for a null store.
struct FermerLeMagasin {
    void operator()(HCERTSTORE magasin) const { ::CertCloseStore(magasin, 0); }
};

// Null when the store cannot be opened, so callers test it before use.
std::unique_ptr<void, FermerLeMagasin> magasin_racine()
{
    return std::unique_ptr<void, FermerLeMagasin>(
        ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root"));
}

} // namespace

// `pret_` is declared last in the class, so the members that `demarrer` fills are already
// initialised when it runs. Declared earlier, their own initialisers would run afterwards and wipe
// its results.
ServeursHttps::ServeursHttps() : pret_(demarrer()) {}

ServeursHttps::~ServeursHttps()
{
    oublier_le_ca();
    // Closed here because the member's own destructor runs after this body, which would be after
    // WSACleanup.
    controle_.reset();
    if (winsock_) {
        ::WSACleanup();
    }
}

Resultat<void> ServeursHttps::demarrer()
{
    WSADATA donnees{};
    if (::WSAStartup(MAKEWORD(2, 2), &donnees) != 0) {
        return Echec{std::string("winsock indisponible")};
    }
    // Set only once WSAStartup has succeeded, so the destructor balances it even when a later step
    // fails.
    winsock_ = true;
    const Prise ecoute(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one; getsockname reads it back for the server's
    // command line.
    adresse.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int longueur = sizeof adresse;
    if (ecoute.get() == INVALID_SOCKET ||
        ::bind(ecoute.get(), reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
        ::listen(ecoute.get(), 1) != 0 ||
        ::getsockname(ecoute.get(), reinterpret_cast<sockaddr*>(&adresse), &longueur) != 0) {
        return Echec{fmt::format("ecoute impossible : {}", ::WSAGetLastError())};
    }

    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof demarrage;
    const std::wstring python = chemin_windows(QUILLMOOR_PYTHON);
    // The program and its arguments see Unix paths.
    std::wstring ligne = L"\"" + large(QUILLMOOR_PYTHON) + L"\" \"" + large(QUILLMOOR_SERVEUR_HTTPS) + L"\" \"" +
                         large(QUILLMOOR_CA_DE_TEST) + L"\" " + std::to_wstring(::ntohs(adresse.sin_port));
    PROCESS_INFORMATION processus{};
    if (!::CreateProcessW(python.c_str(), ligne.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &demarrage,
                          &processus)) {
        return Echec{fmt::format("{} : lancement impossible ({})", QUILLMOOR_PYTHON, ::GetLastError())};
    }
    // Wine gives no handle for a Unix program.
    for (const HANDLE h : {processus.hProcess, processus.hThread}) {
        if (h != nullptr) {
            ::CloseHandle(h);
        }
    }

    // Making two CAs takes a moment; a server that never calls fails the tests.
    fd_set attente;
    FD_ZERO(&attente);
    FD_SET(ecoute.get(), &attente);
    timeval une_minute{.tv_sec = 60, .tv_usec = 0};
    // Winsock ignores the first argument. Zero means timeout and a negative value an error, so
    // past this test a connection is waiting for accept.
    if (::select(0, &attente, nullptr, nullptr, &une_minute) != 1) {
        return Echec{std::string("le serveur n'a pas appele dans la minute")};
    }
    controle_.reset(::accept(ecoute.get(), nullptr, nullptr));
    if (controle_.get() == INVALID_SOCKET) {
        return Echec{fmt::format("accept impossible : {}", ::WSAGetLastError())};
    }
    std::string annonce;
    // TCP may deliver the line in pieces, so reading goes on until a newline. The size is tested
    // before each read, which caps the text at 4095 + 512 = 4607 bytes.
    while (annonce.find('\n') == std::string::npos && annonce.size() < 4096) {
        char tampon[512];
        const int lus = ::recv(controle_.get(), tampon, sizeof tampon, 0);
        if (lus <= 0) {
            return Echec{fmt::format("le serveur s'est arrete sans annoncer ses ports : {}", annonce)};
        }
        annonce.append(tampon, static_cast<size_t>(lus));
    }
    // With exceptions turned off, bad JSON yields a discarded value, which the object test below
    // rejects.
    const auto json = nlohmann::json::parse(annonce.substr(0, annonce.find('\n')), nullptr, false);
    if (!json.is_object()) {
        return Echec{fmt::format("annonce illisible : {}", annonce)};
    }
    ports_ = PortsDeTest{.https = json.value("https", 0),
                         .https_bis = json.value("https_bis", 0),
                         .autre_ca = json.value("autre_ca", 0),
                         .autre_nom = json.value("autre_nom", 0),
                         .clair = json.value("clair", 0),
                         .muet = json.value("muet", 0),
                         .ferme = json.value("ferme", 0),
                         .charabia = json.value("charabia", 0)};
    return faire_confiance(json.value("ca", std::string()));
}

Resultat<void> ServeursHttps::faire_confiance(const std::string& ca_unix)
{
    std::ifstream fichier(std::filesystem::path(chemin_windows(ca_unix)), std::ios::binary);
    const std::string pem{std::istreambuf_iterator<char>(fichier), std::istreambuf_iterator<char>()};
    // The first call has no buffer and only obtains the decoded size; the second fills `der`. An
    // unreadable file shows up here as an empty `pem`.
    DWORD taille = 0;
    if (pem.empty() || !::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                               nullptr, &taille, nullptr, nullptr)) {
        return Echec{fmt::format("{} illisible", ca_unix)};
    }
    std::vector<BYTE> der(taille);
    ::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &taille,
                           nullptr, nullptr);
    // No context kept: it would hold the store open, and the store is only
    // written to the registry, where WinHTTP's chain engine reads it, once closed.
    const auto racine = magasin_racine();
    if (!racine || !::CertAddEncodedCertificateToStore(racine.get(), X509_ASN_ENCODING, der.data(), taille,
                                                       CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        return Echec{fmt::format("CA de test refuse par le magasin racine : {}", ::GetLastError())};
    }
    der.resize(taille);
    // Recorded only after the store accepted the certificate, so `oublier_le_ca` has nothing to
    // remove after a failure.
    ca_ = std::move(der);
    return {};
}

void ServeursHttps::oublier_le_ca()
{
    if (ca_.empty()) {
        return;
    }
    const auto racine = magasin_racine();
    // The search needs a certificate context to compare with, so one is rebuilt from the saved
    // DER. It is separate from the one found in the store and is freed on its own.
    PCCERT_CONTEXT modele =
        ::CertCreateCertificateContext(X509_ASN_ENCODING, ca_.data(), static_cast<DWORD>(ca_.size()));
    if (racine && modele != nullptr) {
        if (PCCERT_CONTEXT trouve =
                ::CertFindCertificateInStore(racine.get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, modele, nullptr)) {
            ::CertDeleteCertificateFromStore(trouve); // frees `trouve`
        }
    }
    if (modele != nullptr) {
        ::CertFreeCertificateContext(modele);
    }
    // An empty `ca_` makes a further call return at once.
    ca_.clear();
}

std::string ServeursHttps::url(std::string_view chemin) const
{
    return fmt::format("https://localhost:{}{}", ports_.https, chemin);
}

std::string ServeursHttps::url_claire(std::string_view chemin) const
{
    return fmt::format("http://127.0.0.1:{}{}", ports_.clair, chemin);
}

} // namespace quillmoor::tests
