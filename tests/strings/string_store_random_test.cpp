// A randomized differential test of the string store against plain std::string values.
// Statements like the translated program's (assignments of expressions built from
// literals, temporaries, function results and variables, comparisons, procedure locals)
// run against the store and against the model; after every operation its result is
// compared, after every statement every variable and the store's invariants. Big values
// and a fresh store every few thousand statements drive the heap through compaction and
// growth again and again.
//
// VARNO_STRESS_OPS sets the number of store operations (default 1,000,000) and
// VARNO_STRESS_SEED the seed (default fixed).

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "string_test_support.h"

namespace {

uint64_t env_number(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

enum class Kind { heap, conventional, fixed_outside, fixed_in_segment };

struct Variable {
    BasicString* s = nullptr;
    std::string value;
    Kind kind = Kind::heap;
    int fixed_length = 0;
};

// An evaluated operand: the descriptor and the value the model expects it to hold.
struct Operand {
    BasicString* s;
    std::string value;
};

class RandomStore {
public:
    explicit RandomStore(uint64_t seed) : rng_(seed) {
        source_.resize(1 << 22);
        for (char& c : source_) c = static_cast<char>(rng_() & 0xFF);
    }

    void run(uint64_t target_ops) {
        start_program();
        uint64_t statements_in_program = 0;
        while (ops_ < target_ops && !failed()) {
            statement();
            if (failed()) return;
            after_statement();
            ++statements;
            // A fresh program every few thousand statements starts again from a 1 MB heap.
            if (++statements_in_program == 3000) {
                end_program();
                start_program();
                statements_in_program = 0;
            }
        }
        end_program();
    }

    bool failed() const { return !failure.empty(); }

    std::string failure;
    uint64_t statements = 0;
    uint64_t views = 0;  // + results made in place behind their variable
    uint64_t compactions = 0, growths = 0, conventional_compactions = 0;
    uint64_t ops() const { return ops_; }

private:
    std::mt19937_64 rng_;
    std::string source_;
    std::vector<Variable> vars_;
    std::vector<Operand> pending_;  // temporaries left for the statement's release
    uint64_t ops_ = 0;
    uint8_t outside_field_[10] = {};
    int big_countdown_ = 0;
    size_t builder_ = 0;
    int append_run_ = 0;

    static constexpr int heap_vars = 14;
    static constexpr int conventional_vars = 4;
    static constexpr int big_vars = 2;  // the last heap variables take the big values
    static constexpr size_t conventional_value_limit = 1500;

    uint64_t pick(uint64_t n) { return rng_() % n; }
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

    void fail(const std::string& what) {
        if (failure.empty()) failure = what + " (statement " + std::to_string(statements) + ")";
    }

    void expect_value(const BasicString* s, const std::string& value, const char* what) {
        if (s->length < 0 || static_cast<size_t>(s->length) != value.size() ||
            (s->length && std::memcmp(s->chars, value.data(), value.size()) != 0)) {
            fail(std::string(what) + ": value differs from the model (length " + std::to_string(s->length) +
                 ", expected " + std::to_string(value.size()) + ")");
        }
    }

    int random_length(int longest) {
        // Mostly short, sometimes long, now and then empty.
        switch (pick(8)) {
            case 0: return 0;
            case 1: case 2: case 3: return static_cast<int>(pick(8)) + 1;
            case 4: case 5: return static_cast<int>(pick(40));
            default: return static_cast<int>(pick(static_cast<uint64_t>(longest) + 1));
        }
    }

    const char* source_text(int length) {
        return source_.data() + pick(source_.size() - static_cast<size_t>(length));
    }

    // ------------------------------------------------------------ program

    void start_program() {
        string_store_reset();
        ++ops_;
        vars_.clear();
        for (int i = 0; i < heap_vars; ++i) {
            vars_.push_back({string_new(0, false), "", Kind::heap, 0});
            ++ops_;
        }
        for (int i = 0; i < conventional_vars; ++i) {
            vars_.push_back({string_new_conventional(0, false), "", Kind::conventional, 0});
            ++ops_;
        }
        std::memset(outside_field_, ' ', sizeof outside_field_);
        vars_.push_back({string_over_memory(outside_field_, 10, false), std::string(10, ' '), Kind::fixed_outside, 10});
        // A fixed field inside the segment, below the characters of conventional strings.
        uint8_t* field = string_store.conventional.segment + 64;
        std::memset(field, ' ', 12);
        vars_.push_back({string_over_memory(field, 12, false), std::string(12, ' '), Kind::fixed_in_segment, 12});
        ops_ += 2;
    }

    void end_program() {
        compactions += string_store.compactions;
        growths += string_store.growths;
        conventional_compactions += string_store.conventional_compactions;
        for (Variable& v : vars_) string_free(v.s);
        ops_ += vars_.size();
        vars_.clear();
    }

    // ------------------------------------------------------------ expressions

    Operand leaf(Variable* target) {
        ++ops_;
        switch (pick(11)) {
            case 0: case 1: case 2: {  // a literal
                int n = random_length(60);
                const char* text = source_text(n);
                return {string_from_text(text, n), std::string(text, static_cast<size_t>(n))};
            }
            case 3: {  // a computed heap temporary
                int n = random_length(chance(10) ? 3000 : 100);
                BasicString* s = string_new(static_cast<uint32_t>(n), true);
                const char* text = source_text(n);
                if (n) std::memcpy(s->chars, text, static_cast<size_t>(n));
                return {s, std::string(text, static_cast<size_t>(n))};
            }
            case 4: case 5: {  // a conventional temporary
                int n = random_length(1500);
                BasicString* s = string_new_conventional(static_cast<uint32_t>(n), true);
                const char* text = source_text(n);
                if (n) std::memcpy(s->chars, text, static_cast<size_t>(n));
                return {s, std::string(text, static_cast<size_t>(n))};
            }
            case 6: {  // a temporary fixed view, as of a field
                int n = random_length(30);
                const char* text = source_text(n);
                return {string_over_memory(reinterpret_cast<uint8_t*>(const_cast<char*>(text)), n, true),
                        std::string(text, static_cast<size_t>(n))};
            }
            case 7:
                --ops_;
                return function_result();
            default: {  // a variable, often the one being assigned
                Variable& v = target && chance(50) ? *target : vars_[pick(vars_.size())];
                --ops_;
                return {v.s, v.value};
            }
        }
    }

    // A FUNCTION: its result is built in a local string with its own statement marks and
    // made temporary at the exit.
    Operand function_result() {
        BasicString* local = string_new(0, false);
        ++ops_;
        uint32_t mark = temporary_mark();
        std::vector<Operand> outer_pending;
        outer_pending.swap(pending_);
        Operand body = expression(nullptr, 1);
        std::string value;
        if (!failed()) {
            value = body.value;
            string_assign(local, body.s);
            ++ops_;
            expect_value(local, value, "function local");
        }
        check_pending();
        release_temporaries(mark, 0);
        ++ops_;
        pending_.swap(outer_pending);
        string_make_temporary(local);
        ++ops_;
        return {local, value};
    }

    Operand expression(Variable* target, int depth) {
        if (depth >= 3 || chance(35)) return leaf(target);
        Operand left = expression(target, depth + 1);
        Operand right = expression(target, depth + 1);
        if (failed()) return left;
        BasicString* result = string_concat(left.s, right.s);
        ++ops_;
        std::string value = left.value + right.value;
        if (right.value.empty()) {
            if (result != left.s) fail("concat with an empty right operand did not return the left");
            remember_if_temporary(right);
        } else if (left.value.empty()) {
            if (result != right.s) fail("concat with an empty left operand did not return the right");
            remember_if_temporary(left);
        } else if (!result->is_temporary || result == left.s || result == right.s) {
            fail("concat did not make a new temporary");
        }
        expect_value(result, value, "concat");
        return {result, value};
    }

    void remember_if_temporary(const Operand& o) {
        if (o.s->is_temporary) pending_.push_back(o);
    }

    // ------------------------------------------------------------ statements

    void assign(Variable& v, Operand source) {
        // The conventional area is 64 KB for everything: its variables stay small.
        if (v.kind == Kind::conventional && source.value.size() > conventional_value_limit) {
            remember_if_temporary(source);
            return;
        }
        bool consumed = source.s->is_temporary && source.s != v.s;
        string_assign(v.s, source.s);
        ++ops_;
        if (v.kind == Kind::fixed_outside || v.kind == Kind::fixed_in_segment) {
            std::string stored = source.value.substr(0, static_cast<size_t>(v.fixed_length));
            stored.resize(static_cast<size_t>(v.fixed_length), ' ');
            v.value = stored;
        } else {
            v.value = source.value;
        }
        expect_value(v.s, v.value, "assignment");
        if (!consumed) remember_if_temporary(source);
    }

    void statement() {
        uint32_t mark = temporary_mark();
        ++ops_;
        bool in_run = append_run_ > 0;
        int kind = in_run ? (--append_run_, 0) : static_cast<int>(pick(100));
        if (kind < 25) {
            // Appends often come in runs, as from a loop.
            if (!in_run && chance(20)) append_run_ = static_cast<int>(pick(12));
            // v = v + literal: the way a program builds a string character by character,
            // mostly into the same variable for a while, as a loop does.
            if (chance(3)) builder_ = pick(vars_.size());
            Variable& v = chance(80) ? vars_[builder_] : vars_[pick(vars_.size())];
            if (v.value.size() > 4000) {
                assign(v, leaf(nullptr));
            } else {
                int n = static_cast<int>(pick(3));
                const char* text = source_text(n);
                Operand lit{string_from_text(text, n), std::string(text, static_cast<size_t>(n))};
                ++ops_;
                Operand sum{string_concat(v.s, lit.s), v.value + lit.value};
                ++ops_;
                if (n == 0) remember_if_temporary(lit);
                if (sum.s == string_store.pending_view) {
                    ++views;
                    std::string broken = string_store_check();
                    if (!broken.empty()) fail("after + in place: " + broken);
                }
                if (chance(30)) intervene(sum.s);
                expect_value(sum.s, sum.value, "v + literal");
                assign(chance(80) ? v : vars_[pick(vars_.size())], sum);
            }
        } else if (kind < 70) {
            Variable& v = vars_[pick(vars_.size())];
            Operand e = expression(&v, 0);
            if (!failed()) assign(v, e);
        } else if (kind < 80) {
            compare_statement();
        } else if (kind < 88) {
            procedure();
        } else if (kind < 93) {
            // A variable freed and made again, as a procedure's local is on every call.
            Variable& v = vars_[pick(heap_vars)];
            string_free(v.s);
            v.s = string_new(0, false);
            v.value.clear();
            ops_ += 2;
        } else if (kind < 99 || pick(5) != 0) {
            Variable& v = vars_[pick(vars_.size())];
            assign(v, {v.s, v.value});  // v = v
        } else {
            big_statement();  // one statement in 500
        }
        check_pending();
        release_temporaries(mark, 0);
        ++ops_;
        pending_.clear();
        if (temporary_mark() > mark) fail("release left temporaries above the mark");
    }

    // Store work between a + and the assignment of its result (which may be the variable
    // itself, when nothing was appended: that one stays).
    void intervene(const BasicString* result) {
        switch (pick(3)) {
            case 0:
                remember_if_temporary(leaf(nullptr));
                break;
            case 1: {
                uint32_t n = static_cast<uint32_t>(pick(chance(10) ? 400000 : 200));
                BasicString* t = string_new(n, true);
                ++ops_;
                std::string value(n, 'i');
                if (n) std::memset(t->chars, 'i', n);
                remember_if_temporary({t, value});
                break;
            }
            default: {
                Variable& w = vars_[pick(heap_vars)];
                if (w.s == result) break;
                string_free(w.s);
                w.s = string_new(0, false);
                w.value.clear();
                ops_ += 2;
            }
        }
    }

    void compare_statement() {
        Operand a = expression(nullptr, 1);
        Operand b = expression(nullptr, 1);
        if (failed()) return;
        int order = a.value.compare(b.value);
        auto truth = [](bool t) { return t ? -1 : 0; };
        bool ok = string_equal(a.s, b.s) == truth(order == 0) && string_not_equal(a.s, b.s) == truth(order != 0) &&
                  string_less(a.s, b.s) == truth(order < 0) && string_greater(a.s, b.s) == truth(order > 0) &&
                  string_less_equal(a.s, b.s) == truth(order <= 0) &&
                  string_greater_equal(a.s, b.s) == truth(order >= 0);
        ops_ += 6;
        if (!ok) fail("comparison differs from the model");
        remember_if_temporary(a);
        remember_if_temporary(b);
    }

    // A procedure call: locals made on entry, used, freed on exit; its statements take
    // their own marks.
    void procedure() {
        Variable local{string_new(0, false), "", Kind::heap, 0};
        ++ops_;
        std::vector<Operand> outer_pending;
        outer_pending.swap(pending_);
        int inner = static_cast<int>(pick(4)) + 1;
        for (int i = 0; i < inner && !failed(); ++i) {
            uint32_t mark = temporary_mark();
            ++ops_;
            Variable& target = chance(60) ? local : vars_[pick(vars_.size())];
            Operand e = expression(&local, 1);
            if (!failed()) assign(target, e);
            check_pending();
            release_temporaries(mark, 0);
            ++ops_;
            pending_.clear();
        }
        pending_.swap(outer_pending);
        if (!local.value.empty() && chance(50)) {
            Variable& v = vars_[pick(heap_vars)];
            assign(v, {local.s, local.value});
        }
        string_free(local.s);
        ++ops_;
    }

    // Big values push the heap past its size: it grows, keeping every string.
    void big_statement() {
        Variable& v = vars_[heap_vars - 1 - pick(big_vars)];
        uint32_t n = static_cast<uint32_t>(100000 + pick(1500000));
        BasicString* t = string_new(n, true);
        ++ops_;
        std::string value(n, static_cast<char>(pick(256)));
        for (int i = 0; i < 64; ++i) value[pick(n)] = static_cast<char>(pick(256));
        std::memcpy(t->chars, value.data(), n);
        assign(v, {t, std::move(value)});
        big_countdown_ = 4;
    }

    void check_pending() {
        for (const Operand& o : pending_) expect_value(o.s, o.value, "unconsumed temporary");
    }

    void after_statement() {
        // Big values live for a few statements only, to keep the comparisons cheap.
        if (big_countdown_ > 0 && --big_countdown_ == 0) {
            for (int i = 0; i < big_vars; ++i) {
                Variable& v = vars_[heap_vars - 1 - i];
                uint32_t mark = temporary_mark();
                assign(v, {string_from_text("", 0), ""});
                release_temporaries(mark, 0);
                ops_ += 3;
            }
        }
        for (const Variable& v : vars_) expect_value(v.s, v.value, "variable");
        for (const Variable& v : vars_) {
            if (v.kind == Kind::fixed_in_segment) {
                std::string words = string_store_check_words(v.s);
                if (!words.empty()) fail("fixed view: " + words);
            }
        }
        std::string broken = string_store_check();
        if (!broken.empty()) fail(broken);
    }
};

TEST(StringStoreRandom, MatchesAPlainModelThroughCompactionAndGrowth) {
    platform_use_headless(true);
    runtime_flags_reset();
    uint64_t target = env_number("VARNO_STRESS_OPS", 1000000);
    uint64_t seed = env_number("VARNO_STRESS_SEED", 20240611);
    RandomStore run(seed);
    auto start = std::chrono::steady_clock::now();
    run.run(target);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.failure, "") << "seed " << seed;
    std::printf("%llu in-place + results; ", static_cast<unsigned long long>(run.views));
    std::printf("%llu operations in %llu statements, %.1f s: %llu compactions, %llu growths, "
                "%llu conventional compactions\n",
                static_cast<unsigned long long>(run.ops()), static_cast<unsigned long long>(run.statements), seconds,
                static_cast<unsigned long long>(run.compactions), static_cast<unsigned long long>(run.growths),
                static_cast<unsigned long long>(run.conventional_compactions));
    EXPECT_GE(run.ops(), target);
    EXPECT_GE(run.views, 1000u);
    EXPECT_GE(run.compactions, 100u);
    EXPECT_GE(run.growths, 20u);
    EXPECT_GE(run.conventional_compactions, 20u);
}

}  // namespace
