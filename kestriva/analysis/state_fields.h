#pragma once
// The nodal fields that a step saves and an unloading stage sums.

#include <array>

#include "kestriva/model/model.h"

namespace kestriva {

// A nodal field of the step state with its counterparts in the saved state and in the groups
// of an unloading stage (unl, sum).
struct StateField {
  double Node::*current;
  double NodeSaved::*saved;
  double NodeUnload::*group;
};

// ux, uy, epsV, epsX, epsY, epsXY, sigX, sigY, tauXY, sigI, epsI, and the hoop strain and stress
// and the contact reaction of the axisymmetric formulation (zero in the specified one): the state
// carried from a step to the next (SaveStepState adds the position x, y).
inline constexpr std::array<StateField, 14> kStateFields{{
    {&Node::ux, &NodeSaved::ux, &NodeUnload::ux},
    {&Node::uy, &NodeSaved::uy, &NodeUnload::uy},
    {&Node::epsV, &NodeSaved::epsV, &NodeUnload::epsV},
    {&Node::epsX, &NodeSaved::epsX, &NodeUnload::epsX},
    {&Node::epsY, &NodeSaved::epsY, &NodeUnload::epsY},
    {&Node::epsXY, &NodeSaved::epsXY, &NodeUnload::epsXY},
    {&Node::sigX, &NodeSaved::sigX, &NodeUnload::sigX},
    {&Node::sigY, &NodeSaved::sigY, &NodeUnload::sigY},
    {&Node::tauXY, &NodeSaved::tauXY, &NodeUnload::tauXY},
    {&Node::sigI, &NodeSaved::sigI, &NodeUnload::sigI},
    {&Node::epsI, &NodeSaved::epsI, &NodeUnload::epsI},
    {&Node::epsT, &NodeSaved::epsT, &NodeUnload::epsT},
    {&Node::sigT, &NodeSaved::sigT, &NodeUnload::sigT},
    {&Node::rY, &NodeSaved::rY, &NodeUnload::rY},
}};

}  // namespace kestriva
