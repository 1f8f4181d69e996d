/*
 * Errors leave the module as one result word, the address of an object's header. The operations
 * table in that header leads back to functions here that recover the whole object. release_error
 * instead calls whatever table it finds, so the object may have another creator and layout.
 */
#include "src/error_object.h"

#include "core/text.h"
#include "metering/runtime/accounting.h"

#include <cstdint>
#include <new>
#include <utility>

namespace vek::module {
namespace {

struct ErrorObject {
    TalvexError header;
    core::Text message;
};

static_assert(offsetof(ErrorObject, header) == 0, "the operations table is the first word");

// Valid only for headers that make_error built: the cast relies on the header sitting at offset 0.
ErrorObject* as_object(const TalvexError* error) {
    return reinterpret_cast<ErrorObject*>(const_cast<TalvexError*>(error));
}

void release_object(TalvexError* error) {
    ErrorObject* object = as_object(error);
    // The message must be destroyed while its block still exists; size and alignment repeat those
    // make_error allocated with.
    object->~ErrorObject();
    metering::release(object, sizeof(ErrorObject), alignof(ErrorObject));
}

const std::uint8_t* message_data(const TalvexError* error) {
    return reinterpret_cast<const std::uint8_t*>(as_object(error)->message.data());
}

std::uint64_t message_length(const TalvexError* error) {
    return as_object(error)->message.size();
}

constinit const TalvexErrorOperations kOperations = {release_object, message_data, message_length};

} // namespace

TalvexResult make_error(const std::string_view& message) {
    core::Text text = core::Text::from(message);
    void* block = metering::allocate(sizeof(ErrorObject), alignof(ErrorObject));
    if (block == nullptr) {
        metering::allocation_failed(sizeof(ErrorObject), alignof(ErrorObject));
    }
    auto* object = ::new (block) ErrorObject{TalvexError{&kOperations}, std::move(text)};
    return reinterpret_cast<TalvexResult>(&object->header);
}

void release_error(TalvexResult result) noexcept {
    if (result == TALVEX_SUCCESS) {
        return;
    }
    auto* error = reinterpret_cast<TalvexError*>(result);
    error->operations->release(error);
}

} // namespace vek::module
