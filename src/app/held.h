// Ownership of an object whose type this header need not see.
//
// The application state holds the open vault and the PDF job, whose types
// belong to other areas. Held<T> carries the deleter of the code that made
// the object, so holders only need a forward declaration of T.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace odl::app {

template <class T>
struct HeldDeleter {
  void (*destroy)(T*) = nullptr;
  void operator()(T* p) const {
    if (p != nullptr) destroy(p);
  }
};

template <class T>
using Held = std::unique_ptr<T, HeldDeleter<T>>;

// Wraps an owned object; instantiate where T is complete.
template <class T>
Held<T> hold(std::unique_ptr<T> object) {
  return Held<T>(object.release(), HeldDeleter<T>{[](T* p) { delete p; }});
}

// Wraps an object with a deleter of the caller's own.
template <class T>
Held<T> hold(T* object, std::type_identity_t<void (*)(T*)> destroy) {
  return Held<T>(object, HeldDeleter<T>{destroy});
}

}  // namespace odl::app
