// The stub's personality routine for functions whose unwind entries hold clean-ups only. The
// link-time optimiser gives such functions the C language's routine (once merged, it cannot
// tell that they came from C++), which links a second personality of 1.5 KB beside the C++ one. The
// C++ routine reads the same table and runs the same clean-ups, and for a call the table lacks it
// ends the program as C++ requires instead of unwinding on; so every function uses it.
#include <unwind.h>

extern "C" {

_Unwind_Reason_Code __gxx_personality_v0(int version, _Unwind_Action actions,
                                         _Unwind_Exception_Class exceptionClass,
                                         _Unwind_Exception* exception, _Unwind_Context* context);

// Kept and visible although no intermediate code calls it: the optimiser names it only in
// the tables it writes at the very end.
__attribute__((used, externally_visible)) _Unwind_Reason_Code __gcc_personality_v0(
    int version, _Unwind_Action actions, _Unwind_Exception_Class exceptionClass,
    _Unwind_Exception* exception, _Unwind_Context* context) {
    return __gxx_personality_v0(version, actions, exceptionClass, exception, context);
}

}  // extern "C"
