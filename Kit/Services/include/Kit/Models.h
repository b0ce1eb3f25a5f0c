#pragma once

// Short language-model text calls that the host may offer plug-ins: the tier, the errors with
// their user-facing texts, the host's service `ModelsAccess` and the kit's stand-in `NoModels` for
// a host without models.

#include "Kit/Export.h"
#include "Kit/Coding.h"

#include "Runtime/Task.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexo {

enum class ModelTier { fast, quality };

inline constexpr std::array<ModelTier, 2> allModelTiers{ModelTier::fast, ModelTier::quality};

VEXO_EXPORT std::string_view toString(ModelTier tier);
template <>
VEXO_EXPORT std::optional<ModelTier> fromString<ModelTier>(std::string_view text);

// A failed model call; what() is the user-facing text.
class VEXO_EXPORT ModelError : public std::runtime_error {
public:
    enum class Kind { failed, unavailable, timeout, empty };

    // "The model failed (429): rate limited".
    static ModelError failed(std::int32_t code, const std::string& message);
    static ModelError unavailable();  // "No model is available."
    static ModelError timeout();      // "The model took too long."
    static ModelError empty();        // "The model said nothing."
    ~ModelError() override;

    Kind kind() const noexcept { return kind_; }
    // The status code and message of `failed`; 0 and empty otherwise.
    std::int32_t code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    std::string description() const { return what(); }

    friend bool operator==(const ModelError& a, const ModelError& b) {
        return a.kind_ == b.kind_ && a.code_ == b.code_ && a.message_ == b.message_;
    }

private:
    ModelError(Kind kind, std::int32_t code, std::string message, const std::string& text)
        : std::runtime_error(text), kind_(kind), code_(code), message_(std::move(message)) {}
    Kind kind_;
    std::int32_t code_;
    std::string message_;
};

// The host's model service. Main thread. Failures are ModelErrors.
class VEXO_EXPORT ModelsAccess {
public:
    virtual ~ModelsAccess();

    // The model's text for the instruction and input.
    virtual rt::Task<std::string> text(ModelTier tier, std::string instruction, std::string input,
                                       std::int64_t maxTokens) = 0;
    // An answer the host already holds for this tier, instruction and input; makes no model call.
    virtual std::optional<std::string> cached(ModelTier tier, const std::string& instruction,
                                              const std::string& input) = 0;
};

// What a host without models answers: every call fails with `unavailable`, nothing is cached.
class VEXO_EXPORT NoModels : public ModelsAccess {
public:
    static std::shared_ptr<NoModels> shared();
    ~NoModels() override;

    rt::Task<std::string> text(ModelTier tier, std::string instruction, std::string input,
                               std::int64_t maxTokens) override;
    std::optional<std::string> cached(ModelTier tier, const std::string& instruction,
                                      const std::string& input) override;
};

}  // namespace vexo
