#pragma once

// The wash's three settings panes: Window (shape, anchor, strength, reach, softness), Pattern (the
// ink pattern and its sliders) and Cards (what reaches the stage, headers and border, and a reset).
// They hold nothing of their own but slider drafts: every pane reads the model's style and writes
// each edit through `setStyle`. A slider writes once per drag, when the drag ends. Main thread.

#include "WashStyle.h"

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lacquer {

class WashModel;

// A two-way binding to one field of the model's style: writing passes a copy with that field
// changed to `setStyle`.
template <class T>
vexo::ui::Binding<T> field(const std::shared_ptr<WashModel>& model, T WashStyle::*member);

// One labelled slider row with its value text; the knob moves a draft while dragged.
struct StyleSlider {
    std::string label;
    vexo::ui::Binding<double> value;
    double lower = 0;
    double upper = 1;
    std::optional<double> step;
    std::function<std::string(double)> format;
    vexo::ui::State<std::optional<double>> draft;

    StyleSlider(std::string label, vexo::ui::Binding<double> value, double lower, double upper,
                std::optional<double> step, std::function<std::string(double)> format)
        : label(std::move(label)), value(std::move(value)), lower(lower), upper(upper), step(step),
          format(std::move(format)) {}
    // Ending an edit writes the draft, if the knob moved, and forgets it.
    void commit(bool editing) const;
    vexo::ui::View body() const;
};

struct WindowPane {
    std::shared_ptr<WashModel> model;
    vexo::ui::View body() const;
};

struct PatternPane {
    std::shared_ptr<WashModel> model;
    vexo::ui::View body() const;
};

struct CardsPane {
    std::shared_ptr<WashModel> model;
    vexo::ui::View body() const;
};

// The value texts of the sliders.
std::string decimalText(double value);                 // "1.20"
std::string percentText(double value, int decimals);  // "4.0%", "10%"
std::string pointsText(double value);                  // "5 pt"
std::string degreesText(double value);                 // "25°"

}  // namespace lacquer
