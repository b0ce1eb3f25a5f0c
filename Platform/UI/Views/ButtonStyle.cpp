// Button styles: the built-in ones and custom styles made from a value with makeBody.

#include "UI/ButtonStyle.h"

namespace vexo::ui {

// Keeps a button style as a shared, constant record of a name, an optional body builder and an
// optional value. The built-in styles have no builder, so for them makeBody returns the
// configuration's label unchanged, and each reuses one record made on its first call. The
// environment key supplies the automatic style, and buttonStyle reads the style held under that
// key.
struct ButtonStyle::Impl {
    std::string name;
    std::function<View(const ButtonStyleConfiguration&)> makeBody;
    std::shared_ptr<const void> value;
};

const EnvironmentKey<ButtonStyle> buttonStyleKey{"vexo.ui.buttonStyle", [] { return ButtonStyle::automatic(); }};

ButtonStyle::ButtonStyle(std::string name, std::function<View(const ButtonStyleConfiguration&)> makeBody,
                         std::shared_ptr<const void> value)
    : impl_(std::make_shared<const Impl>(Impl{std::move(name), std::move(makeBody), std::move(value)})) {}

ButtonStyle ButtonStyle::automatic() {
    static const auto impl = std::make_shared<const Impl>(Impl{"automatic", {}, {}});
    return ButtonStyle(impl);
}

ButtonStyle ButtonStyle::plain() {
    static const auto impl = std::make_shared<const Impl>(Impl{"plain", {}, {}});
    return ButtonStyle(impl);
}

ButtonStyle ButtonStyle::borderless() {
    static const auto impl = std::make_shared<const Impl>(Impl{"borderless", {}, {}});
    return ButtonStyle(impl);
}

const std::string& ButtonStyle::name() const { return impl_->name; }

bool ButtonStyle::isCustom() const { return static_cast<bool>(impl_->makeBody); }

View ButtonStyle::makeBody(const ButtonStyleConfiguration& configuration) const {
    return impl_->makeBody ? impl_->makeBody(configuration) : configuration.label;
}

const void* ButtonStyle::value() const { return impl_->value.get(); }

// Styles without a builder are equal when their names match. A std::function cannot be compared,
// so a style with a builder equals only handles to the same record: two built separately differ
// even with the same name and value.
bool operator==(const ButtonStyle& a, const ButtonStyle& b) {
    return a.impl_ == b.impl_ || (!a.isCustom() && !b.isCustom() && a.name() == b.name());
}

const ButtonStyle& buttonStyle(const EnvironmentValues& values) { return values[buttonStyleKey]; }

}  // namespace vexo::ui
