/*
 * Supplies a second line of six missions in the same shape, kept under the keys hist3, hist3_on
 * and hist3_base. STORY holds what to do and what it pays, LINE how the line is worded, timed and
 * unlocked, and the constructor passes LINE on to the shared machine. Because the keys are its
 * own, this line can be active at the same time as another.
 */
#include "activities/story3.h"

#include "root/main.h"

namespace vq {

// No row here is absolute, so what was done before acceptance does not count: with contenedores at
// 5 on acceptance, the second mission is met at 7. The key bajas also measures a mission of La
// Reina's line, and with both active one rise moves both, each from its own base. hist3 indexes
// these rows, so their order must hold for saved games.
constexpr std::array<StoryMission, 6> story3::STORY{{
    {"Precio justo", "Soborna a la policía cuando te detengan (E)", "sobornos", false, 1, 6000,
     {"Tranquilo, no vengo a detenerte. Soy El Comisario, y en mi comisaría todo tiene un precio.",
      "La próxima vez que mis agentes te pillen, págales lo que pidan.",
      "Un soborno a tiempo y todos contentos. Así empieza nuestra amistad."},
     "¿Ves qué fácil? Tu dinero y mi silencio hacen buena pareja."},
    {"Pruebas que se pierden", "Revienta 2 contenedores del puerto", "contenedores", false, 2, 9000,
     {"Hay pruebas contra gente importante en dos contenedores del puerto.",
      "Revienta esos contenedores. Sin pruebas no hay juicio.", nullptr},
     "Pruebas perdidas, caso cerrado. Buen trabajo."},
    {"Limpieza", "Tumba a 10 pandilleros", "bajas", false, 10, 12000,
     {"Las bandas me dan mala prensa. Los periódicos piden resultados.",
      "Tumba a diez pandilleros. Las medallas me las cuelgo yo.", nullptr},
     "Diez menos en la calle. Mañana salgo en la portada."},
    {"Héroe por un día", "Para a 2 atracadores que huyen", "heroe", false, 2, 8000,
     {"Necesito que la ciudad vea que todavía hay héroes en sus calles.",
      "Para a dos atracadores que huyan. Qué ironía, ¿verdad?", nullptr},
     "La gente te aplaude sin saber quién eres. Me encanta."},
    {"El maletín", "Quédate con el maletín de una limusina VIP", "vips", false, 1, 15000,
     {"Una limusina VIP cruza la ciudad con un maletín que no debería existir.",
      "Quédatelo antes de que llegue a manos de Asuntos Internos.", nullptr},
     "Maletín recuperado. Mi jubilación te lo agradece."},
    {"La banca siempre pierde", "Completa el golpe al Casino Gran Fortuna (menú J > Golpes)", "golpe_ok_casino",
     false, 1, 50000,
     {"El Casino Gran Fortuna lava más dinero que todas las lavanderías de la ciudad juntas.",
      "Da el golpe desde el menú J. Yo me aseguro de que ninguna patrulla pase por allí.", nullptr},
     "El casino, vacío, y nosotros, ricos. Ha sido un placer hacer negocios contigo."},
}};

// Offered from rank 3. The placeholders must fit what the machine passes: the active description
// takes goal, progress, count and pay, while the offer takes goal and pay. These strings are
// parsed at run time, so a wrong number of them is not caught when building. The closing line is
// left out after the sixth mission, when the feat is announced instead.
constexpr StoryLine story3::LINE{
    "El Comisario", "hist3", "hist3_on", "hist3_base", story3::STORY, 1.0, 600, 200, true,
    [](const vq::main& m) { return m.rank() >= 3; },
    "Comisario {}/{}: {}", "{} ({}/{}). Pago {} €.", "{}. Pago {} €.",
    "El Comisario", "Alguien de la comisaría quiere verte cuando seas Profesional.",
    "El Comisario: COMPLETADA", "La comisaría trabaja para ti.",
    "EL COMISARIO · {}", "EL COMISARIO · {}: {} ({}/{})", {0.4f, 0.6f, 1.0f}, {0.4f, 0.6f, 1.0f},
    "Vuelve a la guarida cuando quieras el siguiente trabajo.",
    "ha terminado la historia de EL COMISARIO", false};

story3::story3() : story_activity("Story3", LINE) {}

}  // namespace vq
