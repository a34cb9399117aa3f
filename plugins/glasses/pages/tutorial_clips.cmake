# Placeholder tutorial clips "1.mp4" to "5.mp4", encoded at build time from GStreamer's own test
# patterns into the plug-in's bundle. Each lasts until three seconds after its last caption starts,
# so that every caption shows. Where the GStreamer tools or elements are missing none is made, and
# the page reports each clip it cannot find.
set(VEYRA_TUTORIAL_CLIPS_DIR ${LUMORA_FRAMEWORKS_DIR}/VeyraUserInterfacePlugin.framework/Resources)
find_program(VEYRA_GST_LAUNCH gst-launch-1.0)
find_program(VEYRA_GST_INSPECT gst-inspect-1.0)
set(veyra_clip_elements_missing "")
if(VEYRA_GST_LAUNCH AND VEYRA_GST_INSPECT)
  foreach(element videotestsrc videoconvert x264enc mp4mux)
    execute_process(COMMAND ${VEYRA_GST_INSPECT} --exists ${element}
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(NOT status EQUAL 0)
      list(APPEND veyra_clip_elements_missing ${element})
    endif()
  endforeach()
else()
  set(veyra_clip_elements_missing gst-launch-1.0)
endif()

if(veyra_clip_elements_missing)
  message(STATUS "Glasses tutorial clips: not made, GStreamer lacks ${veyra_clip_elements_missing}")
else()
  # clip name:seconds:test pattern
  set(veyra_clip_files "")
  foreach(entry 1:11:ball 2:10:smpte 3:14:circular 4:9:pinwheel 5:9:spokes)
    string(REPLACE ":" ";" clip ${entry})
    list(GET clip 0 name)
    list(GET clip 1 seconds)
    list(GET clip 2 pattern)
    math(EXPR frames "${seconds} * 10")
    set(file ${VEYRA_TUTORIAL_CLIPS_DIR}/${name}.mp4)
    # Written under another name first, so that a failed run leaves no clip behind.
    add_custom_command(OUTPUT ${file}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VEYRA_TUTORIAL_CLIPS_DIR}
      COMMAND ${VEYRA_GST_LAUNCH} -q videotestsrc pattern=${pattern} horizontal-speed=2 num-buffers=${frames}
              ! video/x-raw,width=484,height=198,framerate=10/1 ! videoconvert
              ! x264enc bitrate=48 speed-preset=veryfast ! mp4mux ! filesink location=${file}.part
      COMMAND ${CMAKE_COMMAND} -E rename ${file}.part ${file}
      DEPENDS ${CMAKE_CURRENT_LIST_FILE}
      COMMENT "Encoding the glasses tutorial clip ${name}.mp4"
      VERBATIM)
    list(APPEND veyra_clip_files ${file})
  endforeach()
  add_custom_target(veyra_tutorial_clips ALL DEPENDS ${veyra_clip_files})
endif()
