// The function registry and the built-in functions, including the two-argument ones that only a
// host can reach (the language's comma is a decimal point).
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "core/foundation/fixed_stack.h"
#include "core/script/functions.h"
#include "core/script/script_messages.h"

namespace {

// Pushes the arguments left to right, so the last one lies on top when the function runs. An
// unknown name throws std::runtime_error, which RefusalOf doesn't catch: a missing function fails
// the test and can't pass for a refusal.
double CallWith(const char* name, std::initializer_list<double> arguments)
{
    CFunctionPrototype* function = CFunctionRegistry::Library().Find(name);
    if (!function)
        throw std::runtime_error(name);
    CFixedStack stack;
    stack.Reserve(4);
    for (double a : arguments)
        stack.Push(a);
    return function->Call(stack);
}

// A built-in refuses by throwing its int32_t code; a call that returns gives 0 here and its value
// is dropped.
int32_t RefusalOf(const char* name, std::initializer_list<double> arguments)
{
    try {
        CallWith(name, arguments);
    } catch (int32_t code) {
        return code;
    }
    return 0;
}

TEST(Functions, TheLibraryStartsWithTheBuiltIns)
{
    const char* names[] = {"Int",  "abs",   "fabs", "acos",  "asin", "atan", "atan2",       "cos",
                           "cosh", "hypot", "sin",  "sinh",  "tan",  "tanh", "log",         "log10",
                           "pow",  "sqrt",  "ceil", "floor", "fmod", "pi",   "GetTickCount"};
    for (const char* name : names) {
        const CFunctionPrototype* function = CFunctionRegistry::Library().Find(name);
        ASSERT_NE(function, nullptr) << name;
        EXPECT_EQ(function->Name(), name);
    }
    // Equal pointers show that letter case is ignored; the misses below show that a shorter or
    // longer name isn't matched.
    EXPECT_EQ(CFunctionRegistry::Library().Find("sqrt"), CFunctionRegistry::Library().Find("SQRT"));
    EXPECT_EQ(CFunctionRegistry::Library().Find("Sqrt"), CFunctionRegistry::Library().Find("sqrt"));
    EXPECT_EQ(CFunctionRegistry::Library().Find("sqr"), nullptr);
    EXPECT_EQ(CFunctionRegistry::Library().Find("sqrtx"), nullptr);
    EXPECT_EQ(CFunctionRegistry::Library().Find("atan2")->ArgumentCount(), 2);
    EXPECT_EQ(CFunctionRegistry::Library().Find("pi")->ArgumentCount(), 0);
}

TEST(Functions, TwoArgumentFunctionsTakeTheWrittenOrder)
{
    // Swapped operands would show: pow would give 100, atan2 -45 and fmod 3. The remainder takes
    // the sign of the dividend.
    EXPECT_DOUBLE_EQ(CallWith("pow", {2, 10}), 1024);
    EXPECT_DOUBLE_EQ(CallWith("atan2", {1, -1}), 135);
    EXPECT_DOUBLE_EQ(CallWith("hypot", {3, 4}), 5);
    EXPECT_DOUBLE_EQ(CallWith("fmod", {-7, 3}), -1);
}

TEST(Functions, RefusalsCarryTheirCodes)
{
    struct Case {
        const char* name;
        // The numbers behind each list live as long as the array of cases, so the loop may read
        // them.
        std::initializer_list<double> arguments;
        int32_t code;
    };
    // Some rows pair with the accepted values below: tan refuses 89.995 but takes 89.9, and fmod
    // refuses the divisor 9e-11 but takes 1e-10. Int refuses -2147483649, yet -2147483648.5 passes
    // because its whole part still fits 32 bits.
    const Case cases[] = {
        {"acos", {1.5}, kScriptOverflow},     {"asin", {-2}, kScriptOverflow},
        {"asin", {NAN}, kScriptOverflow},     {"cos", {1.1e10}, kScriptOverflow},
        {"sinh", {-1.1e10}, kScriptOverflow}, {"tan", {270}, kScriptOverflow},
        {"tan", {89.995}, kScriptOverflow},   {"log", {0}, kScriptOverflow},
        {"log", {-1}, kScriptOverflow},       {"sqrt", {-1e-300}, kScriptDivByZero},
        {"fmod", {1, 0}, kScriptDivByZero},   {"fmod", {1, 9e-11}, kScriptDivByZero},
        {"pow", {0, -1}, kScriptOverflow},    // a pole
        {"pow", {-8, 0.5}, kScriptOverflow},  // no real value
        {"pow", {10, 400}, kScriptOverflow},  {"Int", {-2147483649.0}, kScriptOverflow},
        {"Int", {NAN}, kScriptOverflow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RefusalOf(c.name, c.arguments), c.code) << c.name << " " << *c.arguments.begin();
    EXPECT_EQ(RefusalOf("tan", {89.9}), 0);
    EXPECT_EQ(RefusalOf("fmod", {1, 1e-10}), 0);
    EXPECT_EQ(CallWith("Int", {-2147483648.5}), -2147483648.0);
    EXPECT_EQ(CallWith("sqrt", {0}), 0);
}

TEST(Functions, RegistrationReplacesAFunctionOfTheSameName)
{
    // A registry of its own, so the false pi never reaches the shared library.
    CFunctionRegistry registry;
    CAutoCreateFunctionPrototypes::CreateAll(registry);
    EXPECT_EQ(registry.Count(), 23);
    // "PI" differs from "pi" only in case, so it takes that place: the count stays 23 and Find
    // returns the new object, with its own spelling.
    registry.Register(std::make_unique<CFunctionPrototypeVOID>("PI", [] { return 3.0; }));
    EXPECT_EQ(registry.Count(), 23);
    CFixedStack stack;
    EXPECT_EQ(registry.Find("pi")->Call(stack), 3.0);
    EXPECT_EQ(registry.Find("pi")->Name(), "PI");
}

}  // namespace
