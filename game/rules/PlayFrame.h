#pragma once
// The order of one frame of play, written once for the stage and for the data set's balance
// model: each supplies the pieces (a "field") and this runs them in the order that decides
// who is shot first and when a run ends. The pieces themselves are the plain rules of
// Walking.h, Combat.h and Waves.h.
//
// A field supplies:
//   void DropFinishedBullets();   finished bullets leave
//   void ForgetDoneTargets();     bullets and towers let go of done monsters
//   void DropDoneMonsters();      done monsters (killed or arrived during the frame before)
//                                 leave the list: none is held any more
//   int LivesLeft() const;
//   void UpdateSpawner(float dt); breaks and waves (StepSpawner), spawning at the start cell
//   void MoveMonsters(float dt);  StepWalk for each monster, in list order
//   void MoveBullets(float dt);   StepBullet for each bullet, in list order, and their hits
//   void SortMonsters();          the way left of each, then SortByRemainingWay
//   void UpdateTowers(float dt);  StepAim for each tower, in cell order (new bullets are
//                                 appended and first move next frame)

#include "game/rules/Waves.h"

// One frame of `dt` seconds; false when the run was already lost (nothing else ran: the
// caller ends it).
template <class Field>
bool StepPlayFrame(Field& field, float dt) {
    field.DropFinishedBullets();
    field.ForgetDoneTargets();
    field.DropDoneMonsters();
    if (RunLost(field.LivesLeft())) return false;
    field.UpdateSpawner(dt);
    field.MoveMonsters(dt);
    field.MoveBullets(dt);
    field.SortMonsters();
    field.UpdateTowers(dt);
    return true;
}
