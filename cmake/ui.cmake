# Builds the interface with npm/Vite whenever its sources or the generated
# pictures change. Produces ORVANTI_UI_STAMP, which the UI file store's pack
# step depends on.
file(GLOB_RECURSE ORVANTI_UI_SOURCES CONFIGURE_DEPENDS
  ${ORVANTI_UI_DIR}/src/*
  ${ORVANTI_UI_DIR}/index.html
  ${ORVANTI_UI_DIR}/vite.config.ts
  ${ORVANTI_UI_DIR}/tsconfig*.json
  ${ORVANTI_UI_DIR}/package.json
  ${ORVANTI_UI_DIR}/package-lock.json)
# Other files in ui/public (the generated ones are also covered by the art stamp).
file(GLOB ORVANTI_UI_PUBLIC_FILES CONFIGURE_DEPENDS ${ORVANTI_UI_DIR}/public/*.json ${ORVANTI_UI_DIR}/public/*.txt)

set(ORVANTI_UI_ENV)
if(ORVANTI_FIREBASE_CONFIG)
  list(APPEND ORVANTI_UI_ENV ORVANTI_FIREBASE_CONFIG=${ORVANTI_FIREBASE_CONFIG})
  list(APPEND ORVANTI_UI_SOURCES ${ORVANTI_FIREBASE_CONFIG})
else()
  # Adding or removing the deployment's configuration switches the backend:
  # the glob re-runs at build time, and the file below changes with its result.
  file(GLOB ORVANTI_DEPLOY_FIREBASE_CONFIG CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/deploy/firebase/firebaseConfig.json)
  list(APPEND ORVANTI_UI_SOURCES ${ORVANTI_DEPLOY_FIREBASE_CONFIG})
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/ui-backend.txt CONTENT "${ORVANTI_DEPLOY_FIREBASE_CONFIG}\n")
  list(APPEND ORVANTI_UI_SOURCES ${CMAKE_BINARY_DIR}/ui-backend.txt)
endif()
set(ORVANTI_UI_STAMP ${CMAKE_BINARY_DIR}/ui-build.stamp)
add_custom_command(
  OUTPUT ${ORVANTI_UI_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env ${ORVANTI_UI_ENV} npm run --silent build -- --outDir ${ORVANTI_UI_BUILD_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${ORVANTI_UI_STAMP}
  WORKING_DIRECTORY ${ORVANTI_UI_DIR}
  DEPENDS ${ORVANTI_UI_SOURCES} ${ORVANTI_UI_PUBLIC_FILES} ${ORVANTI_ART_STAMP}
  COMMENT "Building the interface (vite)"
  VERBATIM)
add_custom_target(ui_bundle DEPENDS ${ORVANTI_UI_STAMP})
if(TARGET art_generate)
  add_dependencies(ui_bundle art_generate)
endif()
