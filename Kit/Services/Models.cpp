// Model tiers, model errors and the no-models stand-in.

#include "Kit/Models.h"

#include "EnumText.h"

namespace vexo {

namespace {

// Gives the model tiers their text form, builds the model errors with their messages, and supplies
// NoModels for use where there is no model. Its text() fails with the unavailable error and its
// cached() finds nothing, so no request gets an answer.
constexpr std::pair<ModelTier, std::string_view> tierTexts[] = {{ModelTier::fast, "fast"},
                                                                 {ModelTier::quality, "quality"}};

}  // namespace

std::string_view toString(ModelTier tier) { return detail::rawText<ModelTier>(tierTexts, tier); }

template <>
std::optional<ModelTier> fromString<ModelTier>(std::string_view text) {
    return detail::fromRawText<ModelTier>(tierTexts, text);
}

// Code 7 with the message "busy" reads "The model failed (7): busy". The other kinds pass code 0
// and an empty message.
ModelError ModelError::failed(std::int32_t code, const std::string& message) {
    return ModelError(Kind::failed, code, message, "The model failed (" + std::to_string(code) + "): " + message);
}

ModelError ModelError::unavailable() { return ModelError(Kind::unavailable, 0, "", "No model is available."); }

ModelError ModelError::timeout() { return ModelError(Kind::timeout, 0, "", "The model took too long."); }

ModelError ModelError::empty() { return ModelError(Kind::empty, 0, "", "The model said nothing."); }

ModelError::~ModelError() = default;

ModelsAccess::~ModelsAccess() = default;

std::shared_ptr<NoModels> NoModels::shared() {
    static const std::shared_ptr<NoModels> instance = std::make_shared<NoModels>();
    return instance;
}

NoModels::~NoModels() = default;

rt::Task<std::string> NoModels::text(ModelTier, std::string, std::string, std::int64_t) {
    // The co_return after this is not reached, but it makes the function a coroutine. Without it
    // the exception would leave the call itself instead of going through the task.
    throw ModelError::unavailable();
    co_return std::string();
}

std::optional<std::string> NoModels::cached(ModelTier, const std::string&, const std::string&) {
    return std::nullopt;
}

}  // namespace vexo
