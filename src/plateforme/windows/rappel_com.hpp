#pragma once

// WebView2 hands back its results and events through small COM handler
// objects, each with one Invoke method: this one calls a C++ function.
#include <windows.h>

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

namespace quillmoor::plateforme::systeme {

template <class Interface, const IID& identifiant, class... Arguments> class Rappel final : public Interface {
public:
    explicit Rappel(std::function<HRESULT(Arguments...)> f) : f_(std::move(f)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** objet) override
    {
        if (objet == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, identifiant)) {
            *objet = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *objet = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG reste = --references_;
        if (reste == 0) {
            delete this; // COM's own lifetime rule: the last Release frees the object
        }
        return reste;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override
    {
        // An exception must not cross into the engine.
        try {
            return f_(arguments...);
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

private:
    ~Rappel() = default;
    std::atomic<ULONG> references_{1};
    std::function<HRESULT(Arguments...)> f_;
};

// A new handler, whose one reference the caller hands to the engine (which
// takes its own): wrap it in a ComPtr with Attach, or pass it and Release.
template <class Interface, const IID& identifiant, class... Arguments>
Interface* rappel(std::type_identity_t<std::function<HRESULT(Arguments...)>> f)
{
    return new Rappel<Interface, identifiant, Arguments...>(std::move(f));
}

} // namespace quillmoor::plateforme::systeme
