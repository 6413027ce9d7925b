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
// answers nullptr. Each state has one slot, `StateSlot<State>()`, defined in its
// engine's layer beside its accessor.
#pragma once

#include <cassert>

namespace vdr::platform {

// The slot of a state: the one installed now (at first the process's own).
template <typename State>
State*& StateSlot();

template <typename State>
State& Installed() {
    return *StateSlot<State>();
}

// Installs `state` for as long as the scope lives; the state it replaced comes
// back when it goes.
template <typename State>
class StateScope {
  public:
    explicit StateScope(State& state) : state_(&state), previous_(StateSlot<State>()) {
        StateSlot<State>() = &state;
    }
    ~StateScope() {
        assert(StateSlot<State>() == state_);  // scopes end in the reverse order
        StateSlot<State>() = previous_;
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
