# What the install scripts share: a fresh temporary root under /tmp with the
# install prefix and a work folder in it, and run_step, which runs a command
# in the work folder and ends the script (removing the root) when it fails,
# leaving its output in step_out and step_err.

# qor_fresh_root(<name> <folder>...): root = /tmp/<name>_<random tag>,
# prefix = root/prefix; root/work and each root/<folder> are created empty.
macro(qor_fresh_root name)
  string(RANDOM LENGTH 10 tag)
  set(root /tmp/${name}_${tag})
  set(prefix ${root}/prefix)
  file(REMOVE_RECURSE ${root})
  set(folders ${root}/work)
  foreach(folder ${ARGN})
    list(APPEND folders ${root}/${folder})
  endforeach()
  file(MAKE_DIRECTORY ${folders})
endmacro()

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                  WORKING_DIRECTORY ${root}/work)
  if(NOT result EQUAL 0)
    file(REMOVE_RECURSE ${root})
    message(FATAL_ERROR "${what} failed (${result}):\n${out}\n${err}")
  endif()
  set(step_out "${out}" PARENT_SCOPE)
  set(step_err "${err}" PARENT_SCOPE)
endfunction()
