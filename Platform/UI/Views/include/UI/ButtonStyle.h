#pragma once

// Button styles: how a button draws its label. The built-in `automatic`, `plain` and `borderless`
// styles show the label as it is; a custom style builds the button's body from a configuration
// (the label and whether the button is pressed), usually as a component with its own state.
// A style applies to every button inside the view it is set on (`View::buttonStyle`).

#include "UI/View.h"

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace vexo::ui {

enum class ButtonRole : unsigned char { none, cancel, destructive };

struct ButtonStyleConfiguration {
    View label;
    bool isPressed = false;
    ButtonRole role = ButtonRole::none;
};

class ButtonStyle;

// `ButtonStyle` itself is ruled out first: checking its own copy would otherwise recurse.
template <class S>
concept CustomButtonStyle = !std::same_as<S, ButtonStyle> && std::copy_constructible<S> &&
                            requires(const S& style, const ButtonStyleConfiguration& c) {
                                { style.makeBody(c) } -> std::same_as<View>;
                            };

class ButtonStyle {
public:
    static ButtonStyle automatic();
    static ButtonStyle plain();
    static ButtonStyle borderless();

    template <CustomButtonStyle S>
    ButtonStyle(S style)
        : ButtonStyle(typeid(S).name(), [style](const ButtonStyleConfiguration& c) { return style.makeBody(c); },
                      std::make_shared<const S>(style)) {}

    const std::string& name() const;
    bool isCustom() const;
    // The custom style's body for `configuration`; the label itself for the built-in styles.
    View makeBody(const ButtonStyleConfiguration& configuration) const;
    // The custom style value, when it is an S.
    template <class S>
    const S* as() const {
        return name() == typeid(S).name() ? static_cast<const S*>(value()) : nullptr;
    }

    friend bool operator==(const ButtonStyle& a, const ButtonStyle& b);

private:
    struct Impl;
    ButtonStyle(std::string name, std::function<View(const ButtonStyleConfiguration&)> makeBody,
                std::shared_ptr<const void> value);
    explicit ButtonStyle(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    const void* value() const;

    std::shared_ptr<const Impl> impl_;
};

// The button style in effect in `values`.
const ButtonStyle& buttonStyle(const EnvironmentValues& values);
extern const EnvironmentKey<ButtonStyle> buttonStyleKey;

}  // namespace vexo::ui
