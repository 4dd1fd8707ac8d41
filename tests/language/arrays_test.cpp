// Arrays: bounds, the first use without DIM, REDIM and ERASE, strings, and the errors.

#include <gtest/gtest.h>

#include "runtime/core/flags.h"
#include "runtime/language/arrays.h"
#include "runtime/strings/basic_string.h"

namespace {

class Arrays : public testing::Test {
protected:
    void SetUp() override {
        runtime_flags_reset();
        string_store_reset();
    }
    int32_t raised() {
        int32_t e = runtime_flags.pending_error.load();
        runtime_flags_reset();
        return e;
    }
};

TEST_F(Arrays, BoundsAndRowMajorElements) {
    BasicArray a = array_of(sizeof(int32_t), false, 0);
    const int32_t lower[] = {1, -2}, upper[] = {3, 2};
    array_dim(a, 2, lower, upper);
    ASSERT_EQ(raised(), 0);
    EXPECT_EQ(a.count, 15);
    array_element<int32_t>(a, 2, -1) = 7;
    EXPECT_EQ(reinterpret_cast<int32_t*>(a.data)[5 + 1], 7);
    EXPECT_EQ(array_lower_bound(a, 2, true), -2);
    EXPECT_EQ(array_upper_bound(a, 0, false), 3);
    array_element<int32_t>(a, 4, 0) = 9;
    EXPECT_EQ(raised(), 9);
    array_element<int32_t>(a, 1) = 9;
    EXPECT_EQ(raised(), 9);
    array_upper_bound(a, 3, true);
    EXPECT_EQ(raised(), 9);
    array_dim(a, 2, lower, upper);
    EXPECT_EQ(raised(), 10);
    array_erase(a);
}

TEST_F(Arrays, FirstUseMakesElevenElementsFromTheBase) {
    BasicArray a = array_of(sizeof(double), false, 1);
    array_element<double>(a, 10) = 2.5;
    EXPECT_EQ(raised(), 0);
    EXPECT_EQ(a.lower[0], 1);
    EXPECT_EQ(a.upper[0], 10);
    array_element<double>(a, 0) = 1;
    EXPECT_EQ(raised(), 9);
    array_erase(a);
}

TEST_F(Arrays, RedimClearsAndEraseForgets) {
    BasicArray a = array_of(sizeof(BasicString*), true, 0);
    const int32_t lower[] = {0}, upper[] = {2};
    array_dim(a, 1, lower, upper);
    BasicString* hello = string_from_zstr("hello");
    string_assign(array_element<BasicString*>(a, 2), hello);
    EXPECT_EQ(array_element<BasicString*>(a, 2)->length, 5);
    const int32_t more[] = {5};
    array_redim(a, 1, lower, more);
    EXPECT_EQ(array_element<BasicString*>(a, 2)->length, 0);
    EXPECT_EQ(array_upper_bound(a, 1, true), 5);
    // CLEAR empties the elements and keeps the bounds.
    string_assign(array_element<BasicString*>(a, 4), string_from_zstr("x"));
    array_clear(a);
    EXPECT_EQ(array_element<BasicString*>(a, 4)->length, 0);
    EXPECT_EQ(array_upper_bound(a, 1, true), 5);
    array_erase(a);
    EXPECT_EQ(a.dimensions, 0);
    array_dim(a, 1, lower, upper);
    EXPECT_EQ(raised(), 0);
    // A subscript error reaches a scratch string that can be assigned harmlessly.
    string_assign(array_element<BasicString*>(a, 7), shared_empty_string);
    EXPECT_EQ(raised(), 9);
    const int32_t backwards[] = {-1};
    array_redim(a, 1, lower, backwards);
    EXPECT_EQ(raised(), 9);
    array_erase(a);
}

// A call holding elements by reference pins the array: REDIM and ERASE inside it leave the
// held elements (numbers, and a string's variable) where they are until the last pin goes;
// the sanitized build checks that nothing is read after being freed and nothing is lost.
TEST_F(Arrays, PinnedElementsOutliveRedimAndEraseUntilTheLastPinGoes) {
    BasicArray numbers = array_of(sizeof(double), false, 0);
    BasicArray texts = array_of(sizeof(BasicString*), true, 0);
    const int32_t lower[] = {0}, upper[] = {3}, larger[] = {100};
    array_dim(numbers, 1, lower, upper);
    array_dim(texts, 1, lower, upper);
    array_element<double>(numbers, 2) = 2.5;
    string_assign(array_element<BasicString*>(texts, 1), string_from_zstr("held"));
    {
        ArrayPin outer(numbers), text_pin(texts);
        double& held = array_element<double>(numbers, 2);
        BasicString* held_text = array_element<BasicString*>(texts, 1);
        {
            ArrayPin inner(numbers);
            array_redim(numbers, 1, lower, larger);
            array_erase(texts);
        }
        array_redim(numbers, 1, lower, upper);
        EXPECT_EQ(held, 2.5);
        held = 4;  // lands in the old elements, not the new array
        EXPECT_EQ(held_text->length, 4);
        string_assign(held_text, string_from_zstr("still mine"));
        EXPECT_EQ(array_element<double>(numbers, 2), 0);
        EXPECT_EQ(texts.dimensions, 0);
        EXPECT_EQ(raised(), 0);
    }
    EXPECT_EQ(numbers.pins, 0);
    EXPECT_EQ(numbers.retired, nullptr);
    EXPECT_EQ(texts.retired, nullptr);
    // Unpinned, REDIM frees at once.
    array_redim(numbers, 1, lower, larger);
    EXPECT_EQ(numbers.retired, nullptr);
    array_erase(numbers);
}

}  // namespace
