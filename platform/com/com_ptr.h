// ComPtr<T>: holds one reference to an interface pointer, as CComPtr did.
#pragma once

#include "platform/com/unknown.h"

#include <utility>

template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Adds a reference for a non-null pointer, so a pointer whose reference the caller already
    // owns must go through adopt instead or it is counted twice.
    ComPtr(T* p) : m_p(p)
    {
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    // Compiles only where U* converts to T* by static_cast; the new holder takes a reference of
    // its own.
    template <class U> ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.get())) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& other)
    {
        // The temporary AddRefs the new pointer before the old one is released in its destructor,
        // so self-assignment stays valid.
        ComPtr(other).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        ComPtr(std::move(other)).swap(*this);
        return *this;
    }
    ComPtr& operator=(T* p)
    {
        ComPtr(p).swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    // Takes over a reference the caller already owns.
    static ComPtr adopt(T* p)
    {
        ComPtr r;
        r.m_p = p;
        return r;
    }
    // Gives up the reference without releasing it.
    T* detach() { return std::exchange(m_p, nullptr); }
    void reset()
    {
        // The member is cleared before Release, so code reached from Release that reads this
        // holder sees null.
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    void swap(ComPtr& other) noexcept { std::swap(m_p, other.m_p); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // For out-parameters: releases what is held and gives the slot.
    T** put()
    {
        // The callee writes a pointer carrying its own reference into the slot, and it is kept
        // without AddRef.
        reset();
        return &m_p;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    // Copies the reference into an out-parameter.
    HRESULT copyTo(T** pp) const
    {
        if (!pp) return E_POINTER;
        *pp = m_p;
        if (m_p) m_p->AddRef();
        return S_OK;
    }

    template <class Q> HRESULT as(ComPtr<Q>& out) const
    {
        // With nothing held, `out` is left untouched; otherwise putVoid empties it before the
        // query writes into it.
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(uuidof<Q>(), out.putVoid());
    }
    template <class Q> ComPtr<Q> as() const
    {
        ComPtr<Q> out;
        // The HRESULT is dropped, so callers test the returned pointer; with nothing held it comes
        // back empty.
        as(out);
        return out;
    }

    // Compares the held interface pointers only, not the objects' IUnknown identity.
    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};
