// The user behind a process and behind a pipe's server, from the system's own
// tokens (wine's under CI).
#include "plateforme/windows/utilisateur.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace quillmoor {
namespace {

TEST(Utilisateur, LeServeurDUnTubeDeCeProcessusEstCeProcessus)
{
    const auto nous = plateforme::systeme::utilisateur_du_processus(::GetCurrentProcess());
    ASSERT_TRUE(nous) << nous.error();
    EXPECT_TRUE(nous->starts_with("S-1-")) << *nous;

    const std::wstring nom = L"\\\\.\\pipe\\quillmoor-utilisateur-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE serveur = ::CreateNamedPipeW(nom.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(serveur, INVALID_HANDLE_VALUE);
    const HANDLE client =
        ::CreateFileW(nom.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    EXPECT_EQ(plateforme::systeme::utilisateur_du_serveur(client), nous);
    // A handle that is no pipe has no server.
    EXPECT_FALSE(plateforme::systeme::utilisateur_du_serveur(::GetCurrentProcess()));
    ::CloseHandle(client);
    ::CloseHandle(serveur);
}

} // namespace
} // namespace quillmoor
