// The phone's apps and the pages they build.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "activities/extras.h"
#include "career/mega.h"
#include "core/ease.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "interface/bigmap.h"
#include "interface/hud.h"
#include "interface/phone.h"
#include "interface/shop.h"
#include "interface/ui.h"
#include "online/admin.h"
#include "online/voice.h"
#include "os/json.h"
#include "people/player.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/ui.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {

constexpr eng::Color LIGHT_RED{1.0f, 0.6f, 0.4f};
constexpr eng::Color PACO_BLUE{0.5f, 0.9f, 1.0f};
constexpr eng::Color LAWYER_BLUE{0.6f, 0.85f, 1.0f};
constexpr eng::Color DOCTOR_GREEN{0.5f, 1.0f, 0.5f};
constexpr eng::Color ERRAND_GOLD{1.0f, 0.75f, 0.2f};
constexpr eng::Color TAXI_GOLD{1.0f, 0.85f, 0.2f};
// A ride takes 0.5 + 0.6 + 0.6 = 1.7 s: the screen goes dark, the move happens at 0.5 s behind the
// full veil, the dark holds until 1.1 s and then fades away.
constexpr double VEIL_IN = 0.5;
constexpr double VEIL_HOLD = 0.6;
constexpr double VEIL_OUT = 0.6;
// Sets the player down short of the place's own position, along the world's z axis: a place at z =
// 50 gives z = 44.
constexpr float TAXI_BACK = 6.0f;
// Offsets from the player along the world's x axis and upwards. They do not turn with him, so
// which side of him the car stands on depends on where he is looking.
constexpr float PACO_SIDE = 4.0f;
constexpr float PACO_UP = 0.8f;

}  // namespace

// Expects an id from APPS; an unknown one clicks and does nothing more. Apps with a page of their
// own leave the phone open, while the map, the camera and the crime menu take over the screen and
// close it first.
void phone::_app(const std::string& id) {
    _click();
    if (!main) return;
    vq::main& m = *main;
    if (id == "contactos") {
        _contacts();
    } else if (id == "banco") {
        _bank();
    } else if (id == "mapa") {
        // Closed first, because close() releases the input lock and captures the mouse again. Done
        // after the map has opened, that could undo what the map had set in either.
        close();
        if (m.bigmap) m.bigmap->open(false);
    } else if (id == "camara") {
        close();
        // The call is a toggle, so it is made only while photo mode is off; otherwise the camera
        // app would end it.
        if (m.hud && !m.hud->photo) m.hud->_toggle_photo();
    } else if (id == "musica") {
        _music();
    } else if (id == "encargo") {
        _clear_page("Encargo");
        // The job may not be an object, so its text is read only when it is one. With no job or an
        // empty text the card says "nada".
        const std::string now = m.job.is_object() ? eng::json_str(m.job, "text") : "";
        _item("El Gato", "«Tengo algo para ti…»\nAhora: " + (now.empty() ? std::string("nada") : now),
              "Pedir otro encargo", [this] {
                  if (!main) return;
                  main->new_job();
                  if (main->hud) main->hud->add_feed("El Gato: nuevo encargo marcado en el mapa", ERRAND_GOLD);
                  // Builds the page again, so the card shows the text of the new job.
                  _app("encargo");
              });
    } else if (id == "voz") {
        _voice();
    } else if (id == "logros") {
        _clear_page("Logros");
        _item("Tus logros", m.logros_text(), "", nullptr);
    } else if (id == "crimen") {
        close();
        if (m.mega) m.mega->open_menu("golpes");
    } else if (id == "dron") {
        _clear_page("Dron");
        const bool sendable = static_cast<bool>(m.mega);
        for (const DroneRow& d : DRONE) {
            const std::string kind = d.kind;
            const int64_t price = d.price;
            _item(d.text, fmt::format("{} € · te lo trae un dron donde estés", vq::main::fmt(price)), "Pedir",
                  [this, kind, price] {
                      if (!main) return;
                      // Read at the press, since the stars may have risen while the page stood
                      // open. Three or more turn the order away before any money moves.
                      if (main->wanted >= 3) {
                          _banner("Con tanta policía el dron no se acerca", LIGHT_RED, 2.0);
                          return;
                      }
                      // mega is tested ahead of spend in the same condition, so no price is taken
                      // when nothing can send the drone. A refused payment leaves the phone open
                      // on this page.
                      if (!main->mega || !main->spend(price)) return;
                      close();
                      main->mega->drone_drop(kind);
                  },
                  sendable);
        }
    }
}

void phone::_contacts() {
    _clear_page("Contactos");
    if (!main) return;
    vq::main& m = *main;
    const int stars = m.wanted;

    // El Gato's row comes from the first story line; without it the card rests.
    std::optional<PlaceItem> row;
    if (extras* x = m.extras.get()) row = x->story_item();
    if (row) {
        // row ends with this call while the button lives on, so the handler keeps its own copy of
        // the callback.
        auto cb = row->cb;
        _item("🐈 El Gato · " + row->name, row->desc, row->label,
              [this, cb] {
                  close();
                  if (cb) cb();
              },
              row->enabled);
    } else {
        _item("🐈 El Gato · ", "", "—", nullptr, false);
    }

    _item("🔧 Mecánico Paco", "Te trae tu coche del garaje hasta donde estés. 500 €.", "Llamar",
          [this] { _mechanic(); }, m.garage.is_object() && !m.garage.empty());
    _item("🚕 Taxi Sombra", "Te lleva a cualquier sitio de la ciudad. 300 €.", "Elegir destino",
          [this] { _taxi_pick(); });

    // The price is the one shown; stars that changed since then show the page again instead.
    const int64_t fee = LAWYER_PER_STAR * std::max(stars, 1);
    // The fee shown counts at least one star, so a player without any reads 2500 € on a disabled
    // button and not 0 €. With three stars the card and the charge agree: 2500 * 3 = 7500 €.
    _item("⚖ Abogada Marta", fmt::format("Hace desaparecer tus estrellas. {} €.", vq::main::fmt(fee)), "Llamar",
          [this, stars] {
              if (!main) return;
              if (main->wanted != stars) {
                  _contacts();
                  return;
              }
              // Payment comes before the stars go; a refused one leaves the stars, the page and
              // the phone as they were.
              if (!main->spend(LAWYER_PER_STAR * stars)) return;
              main->set_wanted(0);
              if (main->hud) main->hud->big_screen("SIN CARGOS", "La abogada ha hecho su magia", LAWYER_BLUE);
              close();
          },
          stars > 0);

    const bool hurt = m.player && m.player->health < 100.0;
    _item("🚑 Médico a domicilio", "Te cura del todo. 800 €.", "Llamar",
          [this] {
              if (!main || !main->player) return;
              if (!main->spend(DOCTOR_PRICE)) return;
              main->player->health = 100.0;
              if (main->hud) main->hud->add_feed("El médico te ha curado", DOCTOR_GREEN);
              // Built again so that the button rests now that health is back at 100.
              _contacts();
          },
          hurt);
}

void phone::_mechanic() {
    if (!main) return;
    vq::main& m = *main;
    // The refusals come before spend, so a call Paco cannot answer costs nothing. They are tested
    // here because the card only knows whether the garage held something when the page was drawn.
    if (m.wanted > 0) {
        _banner("Paco no viene con la policía detrás", LIGHT_RED, 2.5);
        return;
    }
    // Driving, the car would stand at the hideout while the banner says beside him.
    if (m.player && m.player->in_vehicle()) {
        _banner("Paco no puede traerte el coche mientras conduces", LIGHT_RED, 2.5);
        return;
    }
    if (!m.garage.is_object() || !m.spend(MECHANIC_PRICE)) return;
    m._take_car();
    car* c = m.my_car.get();
    if (c && m.player && !m.player->in_vehicle()) {
        c->set_global_position(m.player->global_position() + eng::Vec3(PACO_SIDE, PACO_UP, 0.0f));
        c->set_rotation(eng::Vec3(0.0f, static_cast<float>(m.player->yaw), 0.0f));
        // Both are cleared so that the car stands still at its new spot instead of carrying on
        // with any motion it had before.
        c->velocity = eng::Vec3(0.0f);
        c->speed = 0.0;
    }
    _banner("Paco te deja el coche aquí al lado", PACO_BLUE, 3.0);
    close();
}

void phone::_taxi_pick() {
    _clear_page("Taxi");
    if (!main || !main->city) return;
    for (const Poi& p : main->city->pois) {
        // Copied, because the button is pressed long after this loop has ended and should not
        // depend on the city's list.
        const eng::Vec3 pos = p.pos;
        const std::string name = p.name;
        _item(p.name, "", "Ir · 300 €", [this, pos, name] { _taxi(pos, name); });
    }
}

void phone::_taxi(const eng::Vec3& pos, const std::string& name) {
    if (!main) return;
    vq::main& m = *main;
    if (m.wanted > 0) {
        _banner("Ningún taxi te recoge con la policía detrás", LIGHT_RED, 2.5);
        return;
    }
    // Paid first: a refused fare leaves him where he sits.
    if (!m.spend(TAXI_PRICE)) return;
    // Out of the vehicle first, so that the ride moves him on foot. The phone closes at once too,
    // while the move itself waits for the veil.
    if (m.player && m.player->in_vehicle()) m.player->exit_vehicle();
    close();
    const eng::Vec3 dest = pos + eng::Vec3(0.0f, 0.0f, -TAXI_BACK);
    // Runs from the tween half a second later, when the phone may be gone or the card that held
    // the destination cleared. That is why it has a weak handle and its own copies of the place
    // and the name.
    auto arrive = [h = eng::Weak<phone>(this), dest, name] {
        phone* self = h.get();
        if (!self || !self->main) return;
        vq::main& mm = *self->main;
        if (mm.admin) mm.admin->teleport(dest);
        if (mm.sfx) mm.sfx->play(mm.sfx->has("door_close") ? "door_close" : "door");
        if (mm.hud) mm.hud->add_feed("Taxi: llegas a " + name, TAXI_GOLD);
    };
    eng::ColorRect* v = veil.get();
    eng::SceneTree* t = tree();
    // With nothing to fade, the arrival happens at once, since the fare is already paid. riding_
    // stays as it was, as no tween would end the ride.
    if (!v || !t) {
        arrive();
        return;
    }
    riding_ = true;
    v->show();
    v->set_alpha(0.0f);
    eng::Weak<eng::ColorRect> vw(v);
    auto alpha = [vw](float a) {
        if (eng::ColorRect* r = vw.get()) r->set_alpha(a);
    };
    auto tw = t->create_tween(this);
    // On real time, or a pause in the middle of a ride would hold the screen dark.
    tw->set_ignore_time_scale(true);
    tw->tween_value(alpha, 0.0f, 1.0f, VEIL_IN)
        .tween_callback(arrive)
        .tween_interval(VEIL_HOLD)
        .tween_value(alpha, 1.0f, 0.0f, VEIL_OUT)
        .tween_callback([h = eng::Weak<phone>(this)] {
            if (!h) return;
            // Set since the start of the fade, so riding() answers true through the whole 1.7 s
            // and not only until the arrival.
            h->riding_ = false;
            if (eng::ColorRect* r = h->veil.get()) r->hide();
        });
}

void phone::_bank() {
    _clear_page("Banco");
    if (!main) return;
    vq::main& m = *main;
    _item("Saldo",
          fmt::format("En mano: {} €\nEn el banco: {} €\nLo del banco no se pierde si te detienen.",
                      vq::main::fmt(m.money), vq::main::fmt(m.bank)),
          "", nullptr);
    _item("Ingresar todo", "", "Ingresar",
          [this] {
              if (!main) return;
              vq::main& mm = *main;
              // What would pass the save's limit stays in hand.
              const int64_t cash = std::max<int64_t>(mm.money, 0);
              const int64_t room = std::max<int64_t>(SaveRecord::MAX_AMOUNT - std::max<int64_t>(mm.bank, 0), 0);
              const int64_t moved = std::min(cash, room);
              mm.bank = vq::main::add_capped(mm.bank, moved, 0, SaveRecord::MAX_AMOUNT);
              mm.money = cash - moved;
              // Saved after both sides have changed, so the save does not hold the same money
              // twice or miss it. The page is then rebuilt for the new balances and buttons.
              mm._save();
              if (mm.sfx) mm.sfx->play("cash", -8.0);
              _bank();
          },
          m.money > 0);
    _item("Sacar 1.000 €", "", "Sacar",
          [this] {
              if (!main) return;
              vq::main& mm = *main;
              const int64_t room = std::max<int64_t>(SaveRecord::MAX_AMOUNT - std::max<int64_t>(mm.money, 0), 0);
              // The smallest of the fixed amount, what the bank holds and what still fits in hand.
              // The button asks for 1000 in the bank, but if that has dropped to 400 since the
              // page was drawn, 400 come out and the balance ends at 0, not below.
              const int64_t moved = std::min({WITHDRAW, std::max<int64_t>(mm.bank, 0), room});
              mm.bank -= moved;
              mm.money = vq::main::add_capped(mm.money, moved, 0, SaveRecord::MAX_AMOUNT);
              mm._save();
              _bank();
          },
          m.bank >= WITHDRAW);
}

void phone::_music() {
    _clear_page("Música");
    if (!main) return;
    vq::main& m = *main;
    // Kept within the list, because it is used as an index for the name below.
    const int station = std::clamp(m.radio_i, 0, static_cast<int>(vq::main::RADIOS.size()) - 1);
    std::string desc = "Escucha la radio también yendo a pie.";
    if (music_on && station > 0) desc += std::string("\nSuena: ") + vq::main::RADIOS[static_cast<size_t>(station)];
    _item("Auriculares", desc, music_on ? "Quitar auriculares" : "Ponerme los auriculares", [this] {
        if (!main) return;
        music_on = !music_on;
        // Station 0 is not offered on this page and is never named as playing, so headphones put
        // on there move to station 1.
        if (music_on && main->radio_i == 0) main->radio_i = 1;
        _music();
    });
    for (size_t i = 1; i < vq::main::RADIOS.size(); ++i) {
        const int s = static_cast<int>(i);
        _item(vq::main::RADIOS[i], "", "Poner", [this, s] {
            if (!main) return;
            main->radio_i = s;
            // Choosing a station also puts the headphones on, so one press is enough. The page is
            // rebuilt to name the station and change the first card's button.
            music_on = true;
            if (main->hud) main->hud->radio_popup(vq::main::RADIOS[static_cast<size_t>(s)]);
            _music();
        });
    }
}

void phone::_voice() {
    _clear_page("Voz");
    voice* vc = main ? main->voice.get() : nullptr;
    std::string desc = "Mantén N para hablar con los que tienes cerca.";
    if (!vc || !vc->ok) desc += "\n(No se encuentra micrófono)";
    _item("Chat de voz", desc, "", nullptr);
    eng::VBoxContainer* pg = page.get();
    if (!pg || !vc) return;
    // Each row names a slider, its range and the voice setting it edits. The sliders go straight
    // onto the page and not through _item, so card() and press() do not find them.
    struct SliderDef {
        const char* label;
        double lo, hi;
        double* value;
    };
    for (const SliderDef& d : {SliderDef{"Volumen de tu micro", 0.2, 3.0, &vc->mic_gain},
                               SliderDef{"Volumen de los demás (dB)", -20.0, 10.0, &vc->voice_db}}) {
        auto* l = pg->make_child<eng::Label>(d.label, "SliderLabel");
        l->set_font_size(15);
        l->mouse_filter = eng::MouseFilter::Ignore;
        auto* s = pg->make_child<eng::HSlider>("Slider");
        s->set_min(d.lo);
        s->set_max(d.hi);
        s->set_step(0.1);
        s->size_flags_horizontal = eng::kSizeExpandFill;
        s->set_custom_minimum_size({0, 26});
        // Set after the range and without a signal, so that opening the page saves nothing. A
        // stored value outside the range shows at the nearest end and stays as it is until the
        // slider is moved.
        s->set_value_no_signal(std::clamp(*d.value, d.lo, d.hi));
        eng::Weak<voice> vw(vc);
        // The choice of setting is kept as a flag, and the handler reaches the setting through the
        // weak handle. Holding the raw pointer instead would leave it dangling once the voice
        // object is gone.
        const bool mic = d.value == &vc->mic_gain;
        s->value_changed.connect([vw, mic](double v) {
            voice* x = vw.get();
            if (!x) return;
            (mic ? x->mic_gain : x->voice_db) = v;
            x->save();
        });
    }
}

}  // namespace vq
