#pragma once

// What every back end of the HTTP client answers alike, against a local HTTPS
// service of its test program that serves the paths below: each back end's
// test program instantiates this suite with a bench of its own.
//   /bonjour            200, "bonjour le monde", X-Essai, the Authorization received
//   /echo               any method: its body back, the method, type and agent received
//   /statut/N           status N, "corps du N" (none for 204)
//   /gros, /gros-par-morceaux   the bench's large body, whole or in chunks
#include "plateforme/http.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace quillmoor::contrats {

class BancHttp {
public:
    BancHttp() = default;
    BancHttp(const BancHttp&) = delete;
    BancHttp& operator=(const BancHttp&) = delete;
    virtual ~BancHttp() = default;

    // Empty when the service could not start.
    [[nodiscard]] virtual std::string panne() const = 0;
    // A client made for version "9.8.7-essai".
    virtual plateforme::ClientHttp& client() = 0;
    [[nodiscard]] virtual std::string url(std::string_view chemin) const = 0;
    [[nodiscard]] virtual const std::string& gros_corps() const = 0;
    // The system the client names in its agent ("Linux", "Windows").
    [[nodiscard]] virtual std::string systeme() const = 0;
};

struct DosHttp {
    std::string nom;
    std::function<std::unique_ptr<BancHttp>()> creer;
};

inline void PrintTo(const DosHttp& dos, std::ostream* flux)
{
    *flux << dos.nom;
}

inline std::string nom_du_dos_http(const ::testing::TestParamInfo<DosHttp>& dos)
{
    return dos.param.nom;
}

class ContratHttp : public ::testing::TestWithParam<DosHttp> {
protected:
    void SetUp() override
    {
        banc_ = GetParam().creer();
        ASSERT_EQ(banc_->panne(), "");
    }
    plateforme::ClientHttp& client() { return banc_->client(); }
    BancHttp& banc() { return *banc_; }
    [[nodiscard]] plateforme::RequeteHttp requete(std::string_view chemin, std::string methode = "GET") const;

private:
    std::unique_ptr<BancHttp> banc_;
};

} // namespace quillmoor::contrats
