// Speed profile of one stretch of the path: how fast it gets, where acceleration ends and where
// braking begins. The interpolator's planner calls it whenever a stretch changes.
#pragma once

#include "driver/interpolator_records.h"

// A raised-cosine ramp whose peak rate is `rate` changes speed at a mean rate of rate / (π/2);
// the planner plans with that mean rate so the peak never exceeds the machine's limit.
double PlanningRate(double rateMmPerS2, int ramp);

// Fits start, full and end speed of `stretch` to its length and rates, and sets its full-speed and
// break positions. Start and end speed only ever come down.
void ComputeSpeedProfile(SPEED_ENTRY& stretch, int ramp);
