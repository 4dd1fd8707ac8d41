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

}  // namespace
