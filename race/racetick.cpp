// One step of the race, in its phases: music, reseed, moves, collisions, respawns, end of race.
#include "race/racetick.h"

#include "race/counters.h"

#include <array>
#include <cmath>

namespace race {

namespace {

// The per-rival fields and constants, so each phase can walk the rivals in their fixed order.
struct Rival {
    // These are references into the caller's records, so a respawn written through a Rival changes
    // the race itself, and the array must not outlive them.
    Sprite& sprite;
    std::int16_t& speed;
    std::int16_t& spawnLeft;
    int speedFactor;
};

// With draws below 1 and an offset of 50, the factors give speeds of 50 to 199, 50 to 169 and 50
// to 179.
std::array<Rival, 3> Rivals(RaceState& state, Sprites& sprites) {
    return {{
        {sprites.Image2, state.Speed2, state.SpawnLeft2, 150},
        {sprites.Image3, state.Speed3, state.SpawnLeft3, 120},
        {sprites.Image4, state.Speed4, state.SpawnLeft4, 130},
    }};
}

// Single-precision steps fail on an overflow or an invalid result, as the counters do.
float Checked(float value) {
    if (!std::isfinite(value)) {
        throw OverflowError("overflow");
    }
    return value;
}

void Move(Sprite& sprite, std::int16_t speed) {
    sprite.Top = Checked(sprite.Top + static_cast<float>(speed));
}

void Collide(RaceState& state, const Sprite& player, const Sprite& rival, RaceHost& host) {
    if (!(rival.Top > CollisionLine)) {
        return;
    }
    // Both ends count: a player at 1200 is hit by a rival whose Left is from 845 to 1555.
    const float lower = Checked(player.Left - CollisionHalfWidth);
    const float upper = Checked(player.Left + CollisionHalfWidth);
    if (lower <= rival.Left && upper >= rival.Left) {
        GuardedIncrement(state.Damage);
        host.SetReadout(Readout::Label3, ReadoutText(state.Damage));
    }
}

void Respawn(RaceState& state, Rival& rival, RaceHost& host) {
    if (rival.sprite.Top < RespawnLine) {
        return;
    }
    // The column takes the first draw and the speed the second; swapping them would change the
    // race that a given run of draws produces.
    rival.spawnLeft = DrawnValue(host.Draw(), ColumnSpan, ColumnOffset);
    rival.speed = DrawnValue(host.Draw(), rival.speedFactor, SpeedOffset);
    rival.sprite.Left = static_cast<float>(rival.spawnLeft);
    rival.sprite.Top = RespawnTop;
    SaturatingIncrement(state.Score);
    host.SetReadout(Readout::Label1, ReadoutText(state.Score));
}

} // namespace

void RaceTick(RaceState& state, Sprites& sprites, RaceHost& host) {
    host.MusicOpen();
    host.MusicPlay();

    host.Reseed();

    Move(sprites.Image2, state.Speed2);
    // Respawns come later in the tick, so this score is the one earlier ticks left, and a rival
    // unlocked by this tick's point first moves in the next.
    if (state.Score > Image3ActiveAbove) {
        sprites.Image3.Visible = true;
        Move(sprites.Image3, state.Speed3);
    }
    if (state.Score > Image4ActiveAbove) {
        sprites.Image4.Visible = true;
        Move(sprites.Image4, state.Speed4);
    }

    auto rivals = Rivals(state, sprites);
    // All collisions are settled before any respawn, because a respawn puts the rival back at Top
    // 1, where it cannot hit. Rivals not yet active are tested too.
    for (const Rival& rival : rivals) {
        Collide(state, sprites.Image1, rival.sprite, host);
    }
    for (Rival& rival : rivals) {
        Respawn(state, rival, host);
    }

    if (state.Damage > DamageLimit) {
        host.MusicStop();
        host.MusicClose();
        host.UnloadRaceWindow();
        host.ShowResultsWindow();
    }
}

} // namespace race
