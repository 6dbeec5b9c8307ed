#pragma once

#include "commun/resultat.hpp"

#include <curl/curl.h>

#include <memory>

namespace quillmoor::plateforme {

// The curl handles an HTTP client keeps between its requests, so that a
// request finds the connection (and its TLS session), the host's address and
// the parsed trust store that an earlier one left, whichever part of the
// program made it: the page, the manifest, the bundles or the releases.
//
// Each borrowed pair of handles serves one request at a time. Its multi handle
// holds the connections it opened, closed by curl once idle for two minutes;
// TLS sessions and addresses are shared by every pair. A pair goes back reset
// to curl's defaults, so no option, header or body of one request reaches the
// next: each request sets all of its own, and curl reuses a connection only
// for one with the same host, port and TLS settings. Idle pairs are kept for
// requests in flight together; once these are over, all but the two most
// recent are freed.
class CacheDeConnexions {
public:
    class Emprunt;

    CacheDeConnexions();
    CacheDeConnexions(const CacheDeConnexions&) = delete;
    CacheDeConnexions& operator=(const CacheDeConnexions&) = delete;
    ~CacheDeConnexions();

    // A pair of handles, idle or new, for one request; libcurl must be set up by then.
    [[nodiscard]] Resultat<Emprunt> emprunter();

private:
    struct Reserve;
    struct Canal;
    // Shared with the loans, so that one still out when the client goes keeps
    // what its handles refer to.
    std::shared_ptr<Reserve> reserve_;
};

class CacheDeConnexions::Emprunt {
public:
    Emprunt(Emprunt&&) noexcept;
    Emprunt& operator=(Emprunt&&) noexcept;
    Emprunt(const Emprunt&) = delete;
    Emprunt& operator=(const Emprunt&) = delete;
    // Gives the pair back, its easy handle detached from its multi handle by then.
    ~Emprunt();

    CURL* easy() const;
    CURLM* multi() const;

private:
    friend class CacheDeConnexions;
    Emprunt(std::shared_ptr<Reserve> reserve, std::unique_ptr<Canal> canal);

    std::shared_ptr<Reserve> reserve_;
    std::unique_ptr<Canal> canal_;
};

} // namespace quillmoor::plateforme
