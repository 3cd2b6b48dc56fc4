#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace gb {

// A std::vector allocator whose resize() and sized constructor leave new elements of a
// trivial type as the memory gives them, instead of writing zeros over them; elements given
// a value are made as usual. For buffers of a picture's size whose every element the work
// writes anyway: clearing a large photo's hundred megabytes first takes most of a second,
// in which the work can neither be called off nor do anything useful.
template <typename T, typename Base = std::allocator<T>>
class DefaultInitAllocator : public Base
{
    using Traits = std::allocator_traits<Base>;

public:
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U, typename Traits::template rebind_alloc<U>>;
    };

    using Base::Base;

    template <typename U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        Traits::construct(static_cast<Base &>(*this), p, std::forward<Args>(args)...);
    }
};

// A vector of bytes whose resize() leaves the new bytes as they come.
using UnclearedBytes = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

} // namespace gb
