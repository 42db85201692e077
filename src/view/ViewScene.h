#pragma once

#include "YAVScene.h"

namespace KRO::detail {

/// What a view's viewport leads to: its camera and that camera's scene
/// manager, each null where the chain breaks (no viewport, no camera).
struct ViewScene {
  YAV::Camera* camera;
  YAV::SceneManager* sceneManager;
};

/// The camera and scene manager of `viewport`, which may be null.
inline ViewScene sceneOf(const YAV::Viewport* viewport) {
  YAV::Camera* const camera = viewport != nullptr ? viewport->getCamera() : nullptr;
  return ViewScene{camera, camera != nullptr ? camera->getSceneManager() : nullptr};
}

}  // namespace KRO::detail
