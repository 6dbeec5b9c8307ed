#pragma once

#include <windows.h>

#include <memory>

namespace quillmoor::plateforme::systeme {

struct FermerLaPoignee {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};

// An owned kernel handle.
using Poignee = std::unique_ptr<void, FermerLaPoignee>;

// CreateFileW and CreateNamedPipeW fail with INVALID_HANDLE_VALUE, the others
// with null: both become an empty handle.
inline Poignee poignee(HANDLE h)
{
    return Poignee(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

} // namespace quillmoor::plateforme::systeme
