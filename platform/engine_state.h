// Where an engine finds its state: the one object that holds everything the
// engine remembers between calls (the PC's video memory and keyboard, the screen
// engine's windows and editors, the runtime's stacks and procedure table, ...),
// declared in one header of the engine together with its invariants.
//
// The engine reaches its state through one accessor, which answers the state
// installed now. A program run makes the states and installs each for as long as
// it runs (`StateScope`); a test makes a fresh one (`FreshState`), so nothing one
// test left behind reaches the next. Before anything is installed an engine works
// on a state of the process's own, made at its first use, so a program that never
// installs one (a tool, a test of a single function) has one all the same.
//
// Invariants: scopes of one state nest (each ends before the one made before it),
// so the accessor never answers a state that is gone; `Installed<State>()` never
// answers a null state.
#pragma once

#include <cassert>

namespace vdr::platform {

// The state installed now; null until the first use or an installation.
template <typename State>
struct StateSlot {
    static inline State* installed = nullptr;
};

// Makes the process's own state on its first use, installs it when none is, and
// answers the state installed now. The process's own is never destroyed: code
// that runs at exit may still draw or evaluate.
template <typename State>
State& OwnState() {
    static State* const own = new State;
    if (!StateSlot<State>::installed) StateSlot<State>::installed = own;
    return *StateSlot<State>::installed;
}

// The accessors are called on every cell written and every value pushed: one load
// and one test while a state is installed.
template <typename State>
inline State& Installed() {
    if (State* state = StateSlot<State>::installed) [[likely]]
        return *state;
    return OwnState<State>();
}

// Installs `state` for as long as the scope lives; the state it replaced comes
// back when it goes.
template <typename State>
class StateScope {
  public:
    explicit StateScope(State& state) : state_(&state), previous_(StateSlot<State>::installed) {
        StateSlot<State>::installed = &state;
    }
    ~StateScope() {
        assert(StateSlot<State>::installed == state_);  // scopes end in the reverse order
        StateSlot<State>::installed = previous_;
    }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;

  private:
    State* state_;
    State* previous_;
};

// A fresh state, installed for as long as it lives: what a test makes to start
// from a clean engine, and what a run makes for its engines.
template <typename State>
class FreshState {
  public:
    FreshState() : scope_(state_) {}
    FreshState(const FreshState&) = delete;
    FreshState& operator=(const FreshState&) = delete;

    State& operator*() { return state_; }
    State* operator->() { return &state_; }

  private:
    State state_;
    StateScope<State> scope_;
};

}  // namespace vdr::platform
