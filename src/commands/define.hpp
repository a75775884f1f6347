/*
 * Binder takes a function's signature apart at compile time: a leading run of injected parameters,
 * then the ones read from JSON, then the result. define checks a spec against that signature while
 * the table is being built and stores a plain function pointer to Binder::invoke in the row. At
 * call time invoke reads the arguments, runs the body and writes its result, so the roads need to
 * know nothing of the body's types.
 */
#pragma once
// Turns an ordinary C++ function into a row of the command table: its
// argument reading and result writing are derived from its signature.
//
//   Result<InstanceView> rename_instance(App& app, RenameInstanceInput input);
//   define<&rename_instance>(registry, {6, "rename_instance", CommandKind::Sync, {"input"}, ...});
//
// Leading parameters of type App&, Road and const Caller& are handed over by
// the roads; every other parameter is read from the JSON arguments by its key.
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/internal_fault.hpp"
#include "commands/registry.hpp"
#include "json/json.hpp"

namespace ov {
namespace command_detail {

// Tells `T` from `Result<T>`: both give the value type `T`, but only the second is marked as able
// to fail.
template <class T> struct result_of { using value = T; static constexpr bool fallible = false; };
template <class T> struct result_of<Result<T>> { using value = T; static constexpr bool fallible = true; };

using json::detail::is_optional;

template <class... A> struct injected_count;
template <> struct injected_count<> { static constexpr size_t value = 0; };
// Counts only the unbroken run at the front. For `(App&, Input, Road)` the count is 1, and the
// late Road would be treated as a JSON argument.
template <class F, class... R> struct injected_count<F, R...> {
  static constexpr size_t value = std::is_same_v<F, App&> || std::is_same_v<std::decay_t<F>, Road> ||
                                          std::is_same_v<F, const Caller&>
                                      ? 1 + injected_count<R...>::value
                                      : 0;
};

template <size_t N, class Tuple> struct drop;
template <class Tuple> struct drop<0, Tuple> { using type = Tuple; };
template <size_t N, class F, class... R>
  requires(N > 0)
struct drop<N, std::tuple<F, R...>> {
  using type = typename drop<N - 1, std::tuple<R...>>::type;
};

// Arguments are stored by value, so a `const std::string&` parameter gets a std::string to refer
// to during the call.
template <class Tuple> struct decayed;
template <class... A> struct decayed<std::tuple<A...>> { using type = std::tuple<std::decay_t<A>...>; };

// Reads one argument by its key, worded for the road it came by.
template <class T>
Result<> read_arg(const json::Value& args, const ArgInfo& arg, const CommandInfo& info, Road road, T& out) {
  // Stays null when the key is absent or when the arguments are no object at all.
  const json::Value* value = nullptr;
  if (args.is_object()) {
    auto it = args.find(arg.key);
    if (it != args.end()) value = &*it;
  }
  // On the executor road an absent argument is read as null, so the type `T` decides whether it
  // may be left out.
  static const json::Value null_value;
  if (road == Road::Window) {
    // argument text that was not JSON: nothing in it can be read
    if (args.is_discarded())
      return fail("invalid args `" + arg.key + "` for command `" + std::string(info.name) + "`: command " +
                  std::string(info.name) + " expected a value for key " + arg.key +
                  " but the IPC call used a bytes payload");
    if (!value) {
      // `out` keeps its default, an empty optional. An explicit null does not come this way but
      // goes through from_value.
      if constexpr (is_optional<T>::value) return {};
      return fail("invalid args `" + arg.key + "` for command `" + std::string(info.name) +
                  "`: command " + std::string(info.name) + " missing required key " + arg.key);
    }
    auto read = json::from_value<T>(*value);
    if (!read)
      return fail("invalid args `" + arg.key + "` for command `" + std::string(info.name) + "`: " + read.error());
    out = std::move(*read);
    return {};
  }
  auto read = json::from_value<T>(value ? *value : null_value);
  if (!read) return fail(arg.key + "이(가) 올바르지 않아요: " + read.error());
  out = std::move(*read);
  return {};
}

template <auto Body> struct Binder;

template <class R, class... A, R (*Body)(A...)>
struct Binder<Body> {
  static constexpr size_t injected = injected_count<A...>::value;
  using Params = typename decayed<typename drop<injected, std::tuple<A...>>::type>::type;
  static constexpr size_t arity = std::tuple_size_v<Params>;
  using Value = typename result_of<R>::value;
  static constexpr bool fallible = result_of<R>::fallible;

  // Reads everything, then calls, then writes. If an argument or the body fails, nothing has been
  // written to `out`, so the caller can still use it for something else; a bad argument also means
  // the body never runs.
  static Result<> invoke(App& app, const CommandInfo& info, const json::Value& args, const Caller& caller,
                         json::Writer& out) {
    // The tuple value-initialises its members, so every parameter type needs a default
    // constructor.
    Params params;
    Result<> read = read_all(info, args, caller.road, params, std::make_index_sequence<arity>{});
    if (!read) return read;
    if constexpr (std::is_void_v<R>) {
      call(app, caller, params);
      out.null();
      return {};
    } else if constexpr (result_of<R>::fallible) {
      R result = call(app, caller, params);
      if (!result) return fail(std::move(result.error()));
      if constexpr (std::is_void_v<Value>) out.null();
      else json::type_info<Value>().write(out, &*result);
      return {};
    } else {
      R result = call(app, caller, params);
      json::type_info<R>().write(out, &result);
      return {};
    }
  }

  // `I` indexes the parameters left after the injected ones, and `info.args[I]` must describe the
  // same one; define's count check keeps that index in range.
  template <size_t... I>
  static Result<> read_all(const CommandInfo& info, const json::Value& args, [[maybe_unused]] Road road, Params& params,
                           std::index_sequence<I...>) {
    Result<> status;
    // in parameter order; the first failure stops the rest
    ((status = status ? read_arg(args, info.args[I], info, road, std::get<I>(params)) : status), ...);
    return status;
  }

  // The parameters are moved into the body, so a `Params` serves one call. A body taking a
  // non-const lvalue reference for a JSON argument would not compile.
  static R call(App& app, const Caller& caller, Params& params) {
    return std::apply(
        [&](auto&... p) -> R {
          // At most two injected parameters are covered; a body with three would not compile until
          // a branch is added.
          if constexpr (injected == 0) return Body(std::move(p)...);
          else if constexpr (injected == 1) return Body(pick<0>(app, caller), std::move(p)...);
          else return Body(pick<0>(app, caller), pick<1>(app, caller), std::move(p)...);
        },
        params);
  }

  // `N` counts in the full signature, so the injected parameters may stand in any order.
  template <size_t N>
  static decltype(auto) pick(App& app, const Caller& caller) {
    using T = std::tuple_element_t<N, std::tuple<A...>>;
    if constexpr (std::is_same_v<T, App&>) return (app);
    else if constexpr (std::is_same_v<T, const Caller&>) return (caller);
    else return caller.road;
  }

  // Gives the accessor, not the type info itself; null means the command has no result value.
  static const json::TypeInfo& (*result_type())() {
    if constexpr (std::is_void_v<Value>) return nullptr;
    else return &json::type_info<Value>;
  }

  template <size_t... I>
  static std::vector<const json::TypeInfo& (*)()> arg_types(std::index_sequence<I...>) {
    return {&json::type_info<std::tuple_element_t<I, Params>>...};
  }
};

}  // namespace command_detail

template <auto Body>
void define(Registry& registry, CommandSpec spec) {
  using B = command_detail::Binder<Body>;
  // For `(App&, RenameInstanceInput)` one parameter is injected and one is left, so the spec must
  // name exactly one argument. Only the count is checked: names must follow parameter order, as
  // two swapped names of the same type would go unnoticed.
  if (spec.args.size() != B::arity)
    fault("command " + std::string(spec.name) + ": argument names do not match its parameters");
  CommandInfo info;
  info.position = spec.position;
  info.name = spec.name;
  info.kind = spec.kind;
  auto types = B::arg_types(std::make_index_sequence<B::arity>{});
  for (size_t i = 0; i < B::arity; ++i)
    info.args.push_back({spec.args[i], camel_case(spec.args[i]), types[i]});
  info.result = B::result_type();
  info.fallible = B::fallible;
  info.doc = spec.doc;
  info.executor = spec.executor;
  info.web = spec.web;
  info.target = spec.target;
  info.listed_server = spec.listed_server;
  // A `Result<>` body does not qualify, because its failure still has to be replied.
  if (spec.no_return && !(std::is_void_v<typename B::Value> && !B::fallible))
    fault("command " + std::string(spec.name) + ": only a body that returns nothing can reply nothing");
  info.no_return = spec.no_return;
  info.servers_touched = spec.servers_touched;
  info.body = spec.body;
  // From here on the body's types are hidden behind one common signature.
  info.invoke = &B::invoke;
  registry.add(std::move(info));
}

}  // namespace ov
