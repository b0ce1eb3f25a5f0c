// The card's stored JSON form.

#include "Card.h"

#include <gtest/gtest.h>

namespace vexo::critique {
namespace {

TEST(CardModel, Placeholder) { EXPECT_EQ(Card::lines(""), 1u); }

}  // namespace
}  // namespace vexo::critique
