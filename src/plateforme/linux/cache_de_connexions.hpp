#pragma once

#include "commun/resultat.hpp"

#include <curl/curl.h>

#include <atomic>
#include <memory>

namespace quillmoor::plateforme {

// The connections an HTTP client keeps between its requests, so that a request
// finds the connection (and its TLS session), the host's address and the
// parsed trust store that an earlier one left, whichever part of the program
// made it: the page, the manifest, the bundles or the releases.
//
// Every request runs on one multi handle: requests in flight together to an
// HTTP/2 service go as streams of one connection, and one after the other
// reuse it. There is no thread of its own: the first caller waiting drives
// the transfers of all (its own and those of the requests that join it), and
// when its own is over hands that role to another caller still waiting. A
// request made alone thus runs on its caller's thread, as a plain blocking
// call would; the callbacks of a request may run on another caller's thread,
// never two at once.
//
// curl reuses a connection only for a request with the same host, port and TLS
// settings, and closes those idle for two minutes. Between two requests
// nothing may wait on an idle connection: bytes there are what a server sent
// beyond its answer, or its goodbye, and the next answer on that connection
// would start with them; once seen, requests take new connections until the
// ones kept can all be closed.
class CacheDeConnexions {
public:
    CacheDeConnexions();
    CacheDeConnexions(const CacheDeConnexions&) = delete;
    CacheDeConnexions& operator=(const CacheDeConnexions&) = delete;
    ~CacheDeConnexions();

    struct Issue {
        CURLcode code = CURLE_OK;
        bool annulee = false; // `annulation` was set; `code` then means nothing
    };

    // Runs the transfer `easy` is set up for to its end; libcurl must be set up
    // by then. The cache sets the handle's socket and share options. While
    // the transfer waits, `annulation` (when given) is checked at least every
    // 50 ms; setting it ends the transfer.
    [[nodiscard]] Resultat<Issue> executer(CURL* easy, const std::atomic<bool>* annulation);

private:
    struct Moteur;
    struct EnVol;
    // Shared with the requests running, so that one still out when the client
    // goes keeps what its handle refers to.
    std::shared_ptr<Moteur> moteur_;
};

} // namespace quillmoor::plateforme
