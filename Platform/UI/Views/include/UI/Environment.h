#pragma once

// The environment: values that flow from a view to everything inside it (colour scheme, fonts,
// foreground colour, enabled state, accessibility settings, and values of any type under an
// `EnvironmentKey`, such as the theme). A view body reads the environment it is evaluated in
// with `env()`; a view sets values for its content with modifiers (`font`, `foreground`,
// `disabled`, `environment(key, value)`, `environmentObject`). Main thread.

#include "UI/Export.h"
#include "UI/Color.h"
#include "UI/Font.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace vexo::ui {

enum class ColorScheme : std::uint8_t { light, dark };
enum class ColorSchemeContrast : std::uint8_t { standard, increased };
enum class TextAlignment : std::uint8_t { leading, center, trailing };

// A key for environment values of type T. Keys are told apart by name, so a key must be defined
// once (not inline in a header) and its name must be unique in the process. The default value is
// made on first read. A key whose values change nothing drawn (actions, bindings) says so with
// `Drawn::no`: views given other such values of it look the same.
template <class T>
class EnvironmentKey {
public:
    enum class Drawn : bool { no, yes };
    EnvironmentKey(std::string_view name, std::function<T()> makeDefault, Drawn drawn = Drawn::yes)
        : name_(name), makeDefault_(std::move(makeDefault)), drawn_(drawn == Drawn::yes) {}

    std::string_view name() const { return name_; }
    bool drawn() const { return drawn_; }
    const T& defaultValue() const {
        if (!default_) default_ = std::make_shared<const T>(makeDefault_());
        return *default_;
    }

private:
    std::string_view name_;
    std::function<T()> makeDefault_;
    bool drawn_;
    mutable std::shared_ptr<const T> default_;
};

class EnvironmentValues {
public:
    ColorScheme colorScheme = ColorScheme::light;
    ColorSchemeContrast colorSchemeContrast = ColorSchemeContrast::standard;
    bool accessibilityReduceMotion = false;
    bool isEnabled = true;
    // Absent: the body font (system, 13 points).
    std::optional<Font> font;
    // Absent: the label colour.
    std::optional<Color> foregroundColor;
    // Absent: the accent colour.
    std::optional<Color> tint;
    std::optional<int> lineLimit;
    TextAlignment multilineTextAlignment = TextAlignment::leading;

    // The traits colours resolve for here.
    ColorTraits colorTraits() const {
        return {colorScheme == ColorScheme::dark, colorSchemeContrast == ColorSchemeContrast::increased};
    }
    Font effectiveFont() const { return font.value_or(Font::system(13)); }

    template <class T>
    const T& operator[](const EnvironmentKey<T>& key) const {
        if (const void* value = find(key.name())) return *static_cast<const T*>(value);
        return key.defaultValue();
    }
    template <class T>
    void set(const EnvironmentKey<T>& key, T value) {
        put(key.name(), std::make_shared<const T>(std::move(value)),
            [](const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); }, key.drawn());
    }
    template <class T>
    bool has(const EnvironmentKey<T>& key) const {
        return find(key.name()) != nullptr;
    }

    // Objects placed by type, so any view below finds them by type; null when none was placed.
    template <class T>
    std::shared_ptr<T> object() const {
        if (const void* value = find(typeid(T).name())) return *static_cast<const std::shared_ptr<T>*>(value);
        return nullptr;
    }
    template <class T>
    void setObject(std::shared_ptr<T> object) {
        put(typeid(T).name(), std::make_shared<const std::shared_ptr<T>>(std::move(object)),
            [](const void* a, const void* b) {
                return *static_cast<const std::shared_ptr<T>*>(a) == *static_cast<const std::shared_ptr<T>*>(b);
            });
    }

    friend bool operator==(const EnvironmentValues& a, const EnvironmentValues& b);
    // Equal in all the values that change what is drawn.
    friend bool sameLook(const EnvironmentValues& a, const EnvironmentValues& b);

private:
    struct Entry {
        std::string_view name;
        std::shared_ptr<const void> value;
        bool (*equal)(const void*, const void*);
        bool drawn = true;
    };

    const void* find(std::string_view name) const;
    static bool sameValues(const EnvironmentValues& a, const EnvironmentValues& b, bool lookOnly);
    void put(std::string_view name, std::shared_ptr<const void> value, bool (*equal)(const void*, const void*),
             bool drawn = true);

    std::shared_ptr<const std::vector<Entry>> entries_;
};

// One write of a keyed value, as a modifier carries it.
class VEXO_UI_EXPORT EnvironmentWrite {
public:
    virtual ~EnvironmentWrite();
    virtual void apply(EnvironmentValues& values) const = 0;
    virtual bool equals(const EnvironmentWrite& other) const = 0;
    // Whether the views given the two writes look the same.
    virtual bool sameLook(const EnvironmentWrite& other) const { return equals(other); }
};

template <class T>
class KeyedEnvironmentWrite final : public EnvironmentWrite {
public:
    KeyedEnvironmentWrite(const EnvironmentKey<T>& key, T value) : key_(&key), value_(std::move(value)) {}
    void apply(EnvironmentValues& values) const override { values.set(*key_, value_); }
    bool equals(const EnvironmentWrite& other) const override {
        auto* same = dynamic_cast<const KeyedEnvironmentWrite*>(&other);
        return same && same->key_->name() == key_->name() && same->value_ == value_;
    }
    bool sameLook(const EnvironmentWrite& other) const override {
        auto* same = dynamic_cast<const KeyedEnvironmentWrite*>(&other);
        return same && same->key_->name() == key_->name() && (!key_->drawn() || same->value_ == value_);
    }

private:
    const EnvironmentKey<T>* key_;
    T value_;
};

template <class T>
class ObjectEnvironmentWrite final : public EnvironmentWrite {
public:
    explicit ObjectEnvironmentWrite(std::shared_ptr<T> object) : object_(std::move(object)) {}
    void apply(EnvironmentValues& values) const override { values.setObject(object_); }
    bool equals(const EnvironmentWrite& other) const override {
        auto* same = dynamic_cast<const ObjectEnvironmentWrite*>(&other);
        return same && same->object_ == object_;
    }

private:
    std::shared_ptr<T> object_;
};

// The environment of the view body being evaluated. Reading it anywhere else is a programming
// error: the process stops with a message. A function that reads it must run inside a body (a
// component's `body()`, a `Lazy` closure, or the builder handed to `render`).
const EnvironmentValues& env();

namespace detail {
// Makes `values` what env() returns until destroyed; used by the evaluator.
class CurrentEnvironment {
public:
    explicit CurrentEnvironment(const EnvironmentValues* values);
    ~CurrentEnvironment();
    CurrentEnvironment(const CurrentEnvironment&) = delete;
    CurrentEnvironment& operator=(const CurrentEnvironment&) = delete;

private:
    const EnvironmentValues* previous_;
};
}  // namespace detail

}  // namespace vexo::ui
